#include "gtk/clipboard.h"

#include <gtk/gtk.h>

#include "core/secret_string.h"

namespace vantle {
namespace {

constexpr guint TEXT_TARGET = 0;
constexpr guint HINT_TARGET = 1;
constexpr const char* HINT = "x-kde-passwordManagerHint";

void provide(GtkClipboard*, GtkSelectionData* selection, guint info, gpointer data) {
  const auto* text = static_cast<const SecretString*>(data);
  if (info == HINT_TARGET) {
    gtk_selection_data_set(selection, gdk_atom_intern_static_string(HINT), 8,
                           reinterpret_cast<const guchar*>("secret"), 6);
    return;
  }
  gtk_selection_data_set_text(selection, text->view().data(),
                              static_cast<gint>(text->view().size()));
}

void release(GtkClipboard*, gpointer data) { delete static_cast<SecretString*>(data); }

}  // namespace

bool write_secret_text(std::string_view text) {
  GtkTargetList* list = gtk_target_list_new(nullptr, 0);
  gtk_target_list_add_text_targets(list, TEXT_TARGET);
  gtk_target_list_add(list, gdk_atom_intern_static_string(HINT), 0, HINT_TARGET);
  gint count = 0;
  GtkTargetEntry* targets = gtk_target_table_new_from_list(list, &count);
  gtk_target_list_unref(list);

  auto* copy = new SecretString(text);
  GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
  // No gtk_clipboard_set_can_store: a secret is not handed to a manager.
  const bool taken = gtk_clipboard_set_with_data(clipboard, targets, static_cast<guint>(count),
                                                 provide, release, copy);
  gtk_target_table_free(targets, count);
  if (!taken) delete copy;
  return taken;
}

}  // namespace vantle
