/*
 * Answers requests for app: addresses with bytes from the program's resources. register_app_scheme
 * gives WebKit a SchemeSource, which reaches on_app_request as its data pointer with each request.
 * That handler checks the host and path, looks in the test directory if one is set, falls back to
 * the bundle, and answers with the content and its security policy or with a not-found error. The
 * policy is built anew for each answer, so a changed icon origin applies from the next load on.
 */
#include "gtk/app_scheme.h"

#include <libsoup/soup.h>

#include <string_view>

#include "gtk/mime_types.h"

namespace vantle {
namespace {

// Has no slash at the end because request paths begin with one: /index.html is looked up as
// /app/web/index.html.
constexpr const char* RESOURCE_ROOT = "/app/web";

struct SchemeSource {
  std::optional<std::string> test_pages;
  SiteIconOrigin site_icon_origin;
};

// No empty, "." or ".." segment: the engine normalises paths already, this
// keeps a test directory from being left all the same.
bool is_plain_path(std::string_view path) {
  if (path.size() < 2 || path.front() != '/') return false;
  std::size_t start = 1;
  // The bound includes size() so that a trailing slash is seen: for /a/ the last round starts at
  // 3, finds an empty segment and refuses the path.
  while (start <= path.size()) {
    auto end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    const auto segment = path.substr(start, end - start);
    if (segment.empty() || segment == "." || segment == "..") return false;
    start = end + 1;
  }
  // A NUL would cut the path short where it is passed on as a C string.
  return path.find('\0') == std::string_view::npos;
}

GBytes* test_page_bytes(const std::string& directory, std::string_view path) {
  gchar* file = g_build_filename(directory.c_str(), std::string(path).c_str(), nullptr);
  gchar* contents = nullptr;
  gsize length = 0;
  GBytes* bytes = nullptr;
  // A directory or an unreadable file gives null, and the caller then tries the bundle.
  if (g_file_test(file, G_FILE_TEST_IS_REGULAR) &&
      g_file_get_contents(file, &contents, &length, nullptr)) {
    bytes = g_bytes_new_take(contents, length);
  }
  g_free(file);
  return bytes;
}

void finish_not_found(WebKitURISchemeRequest* request) {
  GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

void on_app_request(WebKitURISchemeRequest* request, gpointer data) {
  const auto* source = static_cast<const SchemeSource*>(data);
  GUri* uri = g_uri_parse(webkit_uri_scheme_request_get_uri(request), G_URI_FLAGS_NONE, nullptr);
  const bool our_host = uri != nullptr && g_strcmp0(g_uri_get_host(uri), "main") == 0;
  if (uri != nullptr) g_uri_unref(uri);
  const std::string_view path = webkit_uri_scheme_request_get_path(request);
  if (!our_host || !is_plain_path(path)) return finish_not_found(request);

  GBytes* bytes = nullptr;
  if (source->test_pages) bytes = test_page_bytes(*source->test_pages, path);
  if (bytes == nullptr) {
    const std::string resource = RESOURCE_ROOT + std::string(path);
    bytes = g_resources_lookup_data(resource.c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
  }
  if (bytes == nullptr) return finish_not_found(request);

  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  webkit_uri_scheme_response_set_content_type(response,
                                              std::string(mime_type_for_path(path)).c_str());
  webkit_uri_scheme_response_set_status(response, 200, "OK");
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  // Pages change only with the program; nothing to revalidate.
  soup_message_headers_append(headers, "Cache-Control", "no-cache");
  // An empty std::function throws when called, so an unset callback is treated as no origin.
  const std::string policy =
      content_security_policy(source->site_icon_origin ? source->site_icon_origin() : std::nullopt);
  soup_message_headers_append(headers, "Content-Security-Policy", policy.c_str());
  // The response takes ownership of headers, which is why they are not released below while the
  // other three objects are.
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

}  // namespace

std::string content_security_policy(const std::optional<std::string>& site_icon_origin) {
  std::string policy = "default-src 'self'; img-src 'self'";
  // The origin is added as it stands, within img-src; a semicolon in it would begin another
  // directive, so the callback must return a bare origin.
  if (site_icon_origin) policy += " " + *site_icon_origin;
  return policy +
         "; connect-src 'none'; frame-src 'none'; child-src 'none'; worker-src 'none'; "
         "object-src 'none'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'";
}

std::string app_page_uri(std::string_view page) {
  return std::string(APP_ORIGIN) + "/" + std::string(page);
}

void register_app_scheme(WebKitWebContext* context, std::optional<std::string> test_pages,
                         SiteIconOrigin site_icon_origin) {
  // WebKit holds source from here on and deletes it through the callback below.
  auto* source = new SchemeSource{std::move(test_pages), std::move(site_icon_origin)};
  webkit_web_context_register_uri_scheme(
      context, APP_SCHEME, on_app_request, source,
      [](gpointer data) { delete static_cast<SchemeSource*>(data); });
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  // Secure, but never "local": that breaks module loading and broadcast channels.
  webkit_security_manager_register_uri_scheme_as_secure(security, APP_SCHEME);
}

}  // namespace vantle
