// The in-memory vault cache: per scope, the searchable view of each item and
// its copyable secrets, plus the union of all scopes that readers use.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "vault/cache_scope.h"
#include "vault/item_secrets.h"

namespace vantle {

inline constexpr std::string_view VAULT_LOCK_POISONED = "vault lock poisoned";

// What a result list shows of an item, with its pre-normalised search texts.
// All texts are final: trimmed, defaulted, optional ones absent when blank.
struct CachedItem {
  std::string key;
  std::string name;       // "Untitled" when blank
  std::string item_type;  // "unknown" when blank
  std::vector<std::string> urls;
  std::string name_search;
  std::string urls_search;  // all urls joined by one blank, normalised
  std::string username_search;
  std::optional<std::string> username;
  std::optional<std::string> card_brand;
  std::optional<std::string> card_last4;
  std::optional<std::string> card_exp_month;
  std::optional<std::string> card_exp_year;

  friend bool operator==(const CachedItem&, const CachedItem&) = default;
};

struct TextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const {
    return std::hash<std::string_view>{}(text);
  }
};

// Looked up by item key, as a string_view without a copy.
using SecretsByKey = std::unordered_map<std::string, ItemSecrets, TextHash, std::equal_to<>>;

struct ScopeCache {
  std::vector<CachedItem> items;
  SecretsByKey secrets;
};

// The three search texts of every item of a list (name, urls, username),
// back to back in one buffer, in list order. A search reads only these, and
// reading them from here rather than from three strings of each 400-byte
// CachedItem touches a fifth of the memory: on a large vault, the memory is
// what a search waits for.
struct SearchTexts {
  std::string text;
  std::vector<std::size_t> ends;  // where each text ends in `text`, 3 per item
};

struct VaultState {
  std::optional<std::uint64_t> last_sync;  // Unix seconds of the last load
  std::vector<CachedItem> items;           // every scope's items
  SearchTexts search_texts;                // of `items`, rebuilt with them
  SecretsByKey secrets;                    // every scope's secrets
  // With one scope, `items` and `secrets` are its entries and its ScopeCache
  // here stays empty; with several, each keeps its own and the view copies.
  std::map<CacheScope, ScopeCache> scopes;
  // The session generation (SessionState) whose loads the cache takes; a
  // load begun under an earlier one is dropped.
  std::uint64_t session_generation = 0;
};

}  // namespace vantle
