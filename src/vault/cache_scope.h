// The identity of one account on one server, and the item key built from it:
// provider::account::server::id names a cached item everywhere.
#pragma once

#include <compare>
#include <optional>
#include <string>
#include <string_view>

namespace vantle {

struct CacheScope {
  std::string provider;
  std::string account;
  std::string server;

  friend auto operator<=>(const CacheScope&, const CacheScope&) = default;
};

// Trimmed, then in the ASCII form (normalize_ascii_text) with blanks as "_";
// `fallback` when the value is absent or blank. A value made only of
// separators yields "".
std::string normalize_scope_part(std::optional<std::string_view> value, std::string_view fallback);

// The scope of a load, from the user_email and server_url of the status query.
CacheScope bitwarden_scope(std::optional<std::string_view> user_email,
                           std::optional<std::string_view> server_url);

// No part is escaped: a "::" inside a part is not told from a separator.
std::string item_key(const CacheScope& scope, std::string_view id);

}  // namespace vantle
