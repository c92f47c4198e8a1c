#include "gtk/clipboard.h"

#include <sys/random.h>

#include <array>
#include <cerrno>
#include <utility>

namespace vantle {
namespace {

constexpr guint TEXT_TARGET = 0;
constexpr guint HINT_TARGET = 1;
constexpr const char* HINT = "x-kde-passwordManagerHint";

SecretString random_key() {
  std::array<char, 32> bytes{};
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    const ssize_t got = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
    if (got > 0) {
      filled += static_cast<std::size_t>(got);
    } else if (got < 0 && errno != EINTR) {
      // Without a random key our copies could not be told from others.
      g_error("getrandom failed: %s", g_strerror(errno));
    }
  }
  SecretString key(std::string_view(bytes.data(), bytes.size()));
  wipe_bytes(bytes.data(), bytes.size());
  return key;
}

}  // namespace

// What GTK holds while the selection is ours.
struct SecretClipboard::Served {
  SecretString text;
  SecretClipboard* owner;
};

SecretClipboard::SecretClipboard()
    : key_(random_key()), self_(std::make_shared<SecretClipboard*>(this)) {}

SecretClipboard::~SecretClipboard() {
  *self_ = nullptr;
  if (served_ != nullptr) served_->owner = nullptr;
}

std::string SecretClipboard::digest_of(std::string_view text) const {
  gchar* digest = g_compute_hmac_for_data(
      G_CHECKSUM_SHA256, reinterpret_cast<const guchar*>(key_.view().data()), key_.view().size(),
      reinterpret_cast<const guchar*>(text.data()), text.size());
  std::string result(digest);
  g_free(digest);
  return result;
}

void SecretClipboard::provide(GtkClipboard*, GtkSelectionData* selection, guint info,
                              gpointer data) {
  const auto* served = static_cast<const Served*>(data);
  if (info == HINT_TARGET) {
    gtk_selection_data_set(selection, gdk_atom_intern_static_string(HINT), 8,
                           reinterpret_cast<const guchar*>("secret"), 6);
    return;
  }
  gtk_selection_data_set_text(selection, served->text.view().data(),
                              static_cast<gint>(served->text.view().size()));
}

void SecretClipboard::release(GtkClipboard*, gpointer data) {
  auto* served = static_cast<Served*>(data);
  if (served->owner != nullptr && served->owner->served_ == served) {
    served->owner->served_ = nullptr;
  }
  delete served;
}

bool SecretClipboard::write(std::string_view text) {
  GtkTargetList* list = gtk_target_list_new(nullptr, 0);
  gtk_target_list_add_text_targets(list, TEXT_TARGET);
  gtk_target_list_add(list, gdk_atom_intern_static_string(HINT), 0, HINT_TARGET);
  gint count = 0;
  GtkTargetEntry* targets = gtk_target_table_new_from_list(list, &count);
  gtk_target_list_unref(list);

  auto* served = new Served{SecretString(text), this};
  GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
  // No gtk_clipboard_set_can_store: a secret is not handed to a manager.
  const bool taken = gtk_clipboard_set_with_data(clipboard, targets, static_cast<guint>(count),
                                                 provide, release, served);
  gtk_target_table_free(targets, count);
  if (!taken) {
    delete served;
    return false;
  }
  served_ = served;
  written_digest_ = digest_of(text);
  return true;
}

void SecretClipboard::clear_if_ours() {
  if (written_digest_.empty()) return;
  GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
  if (served_ != nullptr) {
    gtk_clipboard_clear(clipboard);  // releases what is served
    written_digest_.clear();
    return;
  }
  // Another program took the selection, perhaps a manager holding a copy.
  ++pending_comparisons_;
  gtk_clipboard_request_text(
      clipboard,
      [](GtkClipboard* source, const gchar* text, gpointer data) {
        auto* self = static_cast<std::shared_ptr<SecretClipboard*>*>(data);
        SecretClipboard* owner = **self;
        delete self;
        if (owner == nullptr) return;
        if (text != nullptr && !owner->written_digest_.empty() &&
            owner->digest_of(text) == owner->written_digest_) {
          // Taken and let go: the clipboard is left with no owner. An empty
          // text left served instead would go away with this process, and
          // a desktop that keeps the last text whose owner went (GNOME's
          // compositor does) would put the manager's copy back.
          gtk_clipboard_set_text(source, "", 0);
          gtk_clipboard_clear(source);
          owner->written_digest_.clear();
        }
        owner->comparison_done();
      },
      new std::shared_ptr<SecretClipboard*>(self_));
}

void SecretClipboard::comparison_done() {
  if (--pending_comparisons_ > 0) return;
  for (auto& done : std::exchange(on_settled_, {})) done();
}

void SecretClipboard::when_settled(std::function<void()> done) {
  if (pending_comparisons_ == 0) return done();
  on_settled_.push_back(std::move(done));
}

}  // namespace vantle
