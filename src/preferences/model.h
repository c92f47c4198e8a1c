// The user's persisted choices: terms acceptance, session timeout, hotkey,
// clipboard clearing, locking with the screen, site icons, where bw is and
// whether the overlay may type logins. Every field is optional; an absent
// field means the user has not chosen it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vantle {

struct TermsAcceptancePreference {
  // Compared byte for byte with the terms version being asked about.
  std::string version;
  // Decimal Unix seconds, or whatever text the page supplied.
  std::string accepted_at;

  friend bool operator==(const TermsAcceptancePreference&,
                         const TermsAcceptancePreference&) = default;
};

// Declared in the order the file lists the keys.
struct UserPreferences {
  std::optional<TermsAcceptancePreference> terms;
  std::optional<std::uint64_t> session_ttl_min;
  std::optional<std::string> hotkey;
  std::optional<std::uint64_t> clipboard_clear_sec = std::nullopt;
  std::optional<bool> lock_on_screen_lock = std::nullopt;
  std::optional<bool> show_site_icons = std::nullopt;
  // The bw program the user pointed at, an absolute path.
  std::optional<std::string> bw_path = std::nullopt;
  // Whether the overlay may type an item's fields into the window the user
  // came from.
  std::optional<bool> typing_enabled = std::nullopt;

  friend bool operator==(const UserPreferences&, const UserPreferences&) = default;
};

}  // namespace vantle
