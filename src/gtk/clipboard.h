// Writes text to the system clipboard marked as a secret: beside the text
// targets it offers "x-kde-passwordManagerHint" = "secret", and it never
// asks a clipboard manager to keep the text. The process, not a window, owns
// the selection, so the text stays when the overlay hides.
//
// When a session ends the clipboard is cleared, but only if it still holds
// what was written here: the text is remembered as a keyed digest (a random
// key per process), never as the text itself once the clipboard has let go
// of it. Main thread only.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/secret_string.h"

namespace vantle {

class SecretClipboard {
 public:
  SecretClipboard();
  ~SecretClipboard();
  SecretClipboard(const SecretClipboard&) = delete;
  SecretClipboard& operator=(const SecretClipboard&) = delete;

  // False when the clipboard could not be taken.
  bool write(std::string_view text);

  // Empties the clipboard if it holds the text last written: at once while
  // this process still owns it, otherwise once the owner has answered with
  // the same text.
  void clear_if_ours();

  // Runs `done` once no owner is still to answer a clear_if_ours: at once
  // when none is pending.
  void when_settled(std::function<void()> done);

 private:
  struct Served;
  std::string digest_of(std::string_view text) const;
  static void provide(GtkClipboard*, GtkSelectionData* selection, guint info, gpointer data);
  static void release(GtkClipboard*, gpointer data);
  void comparison_done();

  SecretString key_;
  // Of the text last written; empty when there is none to clear.
  std::string written_digest_;
  // What GTK serves while the selection is ours, or null.
  Served* served_ = nullptr;
  // Tells a pending comparison that this object is gone.
  std::shared_ptr<SecretClipboard*> self_;
  int pending_comparisons_ = 0;
  std::vector<std::function<void()>> on_settled_;
};

}  // namespace vantle
