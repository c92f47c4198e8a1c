/*
 * Creates the web context with its data and cache directories, app scheme and lockdown, and hooks
 * up WebDriver when the options ask for it. With automation on, WebKit's "automation-started"
 * leads to on_automation_started(), which names the application and connects "create-web-view";
 * that in turn calls the caller's function for a new view. One AutomationLink carries the function
 * through both signals.
 */
#include "gtk/web_context.h"

#include <string>

#include "core/identity.h"
#include "core/paths.h"
#include "gtk/app_scheme.h"
#include "gtk/web_lockdown.h"

namespace vantle {
namespace {

struct AutomationLink {
  std::function<WebKitWebView*()> create_view;
};

WebKitWebView* on_automation_create_view(WebKitAutomationSession*, gpointer data) {
  return static_cast<AutomationLink*>(data)->create_view();
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  // WebDriver's browserName capability must be this name.
  webkit_application_info_set_name(info, "vantle");
  webkit_application_info_set_version(info, PRODUCT_VERSION_MAJOR, PRODUCT_VERSION_MINOR,
                                      PRODUCT_VERSION_PATCH);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_view), data);
}

}  // namespace

WebKitWebContext* create_web_context(const DesktopOptions& options,
                                     std::function<WebKitWebView*()> create_automation_view,
                                     SiteIconOrigin site_icon_origin) {
  const std::string data_dir = web_data_directory(g_get_user_data_dir()).string();
  const std::string cache_dir = web_cache_directory(g_get_user_cache_dir()).string();
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
      "base-data-directory", data_dir.c_str(), "base-cache-directory", cache_dir.c_str(), nullptr);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data);
  // The context holds its own reference to the data manager.
  g_object_unref(data);

  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  register_app_scheme(context, options.test_pages, std::move(site_icon_origin));
  // No view exists yet, so the sandbox is set before a web process can start.
  lock_down_context(context);

  if (options.automation) {
    webkit_web_context_set_automation_allowed(context, TRUE);
    // The signal handler owns the link: its destroy notify deletes it when the handler is
    // disconnected or the context goes.
    auto* link = new AutomationLink{std::move(create_automation_view)};
    g_signal_connect_data(
        context, "automation-started", G_CALLBACK(on_automation_started), link,
        [](gpointer data, GClosure*) { delete static_cast<AutomationLink*>(data); },
        GConnectFlags{});
  }
  return context;
}

}  // namespace vantle
