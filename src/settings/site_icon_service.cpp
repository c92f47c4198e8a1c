#include "settings/site_icon_service.h"

#include <algorithm>

#include "core/text.h"
#include "url/url.h"

namespace vantle {
namespace {

constexpr std::string_view US_CLOUD_ICONS = "https://icons.bitwarden.net";
constexpr std::string_view EU_CLOUD_ICONS = "https://icons.bitwarden.eu";

bool in_domain(std::string_view host, std::string_view domain) {
  return host == domain || (host.ends_with(domain) && host[host.size() - domain.size() - 1] == '.');
}

// What the URL parser serialises for a domain, an IPv4 or an IPv6 address;
// anything else (a ";" in a host, say) must never reach the policy text.
bool is_plain_host(std::string_view host) {
  return !host.empty() && std::ranges::all_of(host, [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '[' ||
           c == ']' || c == ':';
  });
}

SiteIconService cloud(std::string_view address) {
  return SiteIconService{std::string(address), std::string(address)};
}

}  // namespace

std::optional<SiteIconService> site_icon_service(std::optional<std::string_view> server_url) {
  const std::string_view text = trim(server_url.value_or(""));
  if (text.empty()) return cloud(US_CLOUD_ICONS);
  const std::optional<Url> url = parse_url(text);
  if (!url || !url->host) return std::nullopt;
  const std::string_view scheme = url->scheme.view();
  const std::string_view host = url->host->view();
  if ((scheme != "https" && scheme != "http") || !is_plain_host(host)) return std::nullopt;
  if (in_domain(host, "bitwarden.com")) return cloud(US_CLOUD_ICONS);
  if (in_domain(host, "bitwarden.eu")) return cloud(EU_CLOUD_ICONS);

  // Appended piece by piece: g++ 12 at -O3 reports an overlap that cannot
  // happen in `":" + std::to_string(port)`.
  std::string origin(scheme);
  origin += "://";
  origin += host;
  if (url->port) {
    origin += ':';
    origin += std::to_string(*url->port);
  }
  std::string base = origin + std::string(url->path.view());
  while (base.ends_with('/')) base.pop_back();
  return SiteIconService{std::move(origin), base + "/icons"};
}

}  // namespace vantle
