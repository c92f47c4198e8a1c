/*
 * Connects the handlers that cut context menus down and cancel downloads, and turns on WebKit's
 * sandbox where the probe allows it.
 */
#include "gtk/web_lockdown.h"

#include <vector>

#include "gtk/web_sandbox.h"

namespace vantle {
namespace {

bool is_edit_action(WebKitContextMenuAction action) {
  return action == WEBKIT_CONTEXT_MENU_ACTION_CUT || action == WEBKIT_CONTEXT_MENU_ACTION_COPY ||
         action == WEBKIT_CONTEXT_MENU_ACTION_PASTE;
}

gboolean on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*,
                         WebKitHitTestResult* hit, gpointer) {
  // TRUE keeps the menu from opening: outside editable content there is none.
  if (!webkit_hit_test_result_context_is_editable(hit)) return TRUE;
  // Collected first and removed afterwards, since removing an item while walking the list could
  // free the entry the loop stands on.
  std::vector<WebKitContextMenuItem*> dropped;
  for (GList* entry = webkit_context_menu_get_items(menu); entry != nullptr; entry = entry->next) {
    auto* item = static_cast<WebKitContextMenuItem*>(entry->data);
    if (!is_edit_action(webkit_context_menu_item_get_stock_action(item))) dropped.push_back(item);
  }
  for (WebKitContextMenuItem* item : dropped) webkit_context_menu_remove(menu, item);
  // A menu with nothing left is not opened at all.
  return webkit_context_menu_get_n_items(menu) == 0 ? TRUE : FALSE;
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer) {
  webkit_download_cancel(download);
}

}  // namespace

void lock_down_context(WebKitWebContext* context) {
  if (web_sandbox_usable()) webkit_web_context_set_sandbox_enabled(context, TRUE);
  g_signal_connect(context, "download-started", G_CALLBACK(on_download_started), nullptr);
}

void lock_down_view(WebKitWebView* view) {
  g_signal_connect(view, "context-menu", G_CALLBACK(on_context_menu), nullptr);
}

}  // namespace vantle
