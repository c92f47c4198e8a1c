/*
 * Builds the text that identifies a cached item: the parts of a scope are normalized first, then
 * item_key joins them with the item's id, which is taken unchanged.
 */
#include "vault/cache_scope.h"

#include <algorithm>

#include "core/text.h"
#include "vault/search_text.h"

namespace vantle {

std::string normalize_scope_part(std::optional<std::string_view> value, std::string_view fallback) {
  const std::string_view trimmed = value ? trim(*value) : std::string_view{};
  // Absent and blank values both end here; the fallback is returned as given, without being
  // normalized.
  if (trimmed.empty()) return std::string(fallback);
  std::string part = normalize_ascii_text(trimmed);
  std::ranges::replace(part, ' ', '_');
  return part;
}

CacheScope bitwarden_scope(std::optional<std::string_view> user_email,
                           std::optional<std::string_view> server_url) {
  return CacheScope{
      .provider = normalize_scope_part("bitwarden", "unknown-provider"),
      .account = normalize_scope_part(user_email, "unknown-account"),
      .server = normalize_scope_part(server_url, "default-server"),
  };
}

std::string item_key(const CacheScope& scope, std::string_view id) {
  std::string key;
  // The 6 is the length of the three "::" separators.
  key.reserve(scope.provider.size() + scope.account.size() + scope.server.size() + id.size() + 6);
  key.append(scope.provider).append("::");
  key.append(scope.account).append("::");
  key.append(scope.server).append("::");
  key.append(id);
  return key;
}

}  // namespace vantle
