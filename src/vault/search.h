// Ranked search over the cached items: the three pre-normalised texts of
// each item are scored against the normalised query, best first. Never
// touches secrets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "vault/vault_state.h"

namespace vantle {

inline constexpr std::size_t SEARCH_DEFAULT_LIMIT = 20;
inline constexpr std::size_t SEARCH_MAX_LIMIT = 20;
inline constexpr std::size_t SEARCH_MIN_LIMIT = 1;

// Points for one field: equal to the query, starting with it, containing it.
struct FieldScores {
  std::uint32_t exact;
  std::uint32_t prefix;
  std::uint32_t contains;
};

inline constexpr FieldScores NAME_SCORES{1800, 900, 550};
inline constexpr FieldScores URLS_SCORES{900, 500, 300};
inline constexpr FieldScores USERNAME_SCORES{600, 320, 220};

// One result record, copied out of a CachedItem.
struct VaultSearchResult {
  std::string id;
  std::string name;
  std::string item_type;
  std::vector<std::string> urls;
  std::optional<std::string> username;
  std::optional<std::string> card_brand;
  std::optional<std::string> card_last4;
  std::optional<std::string> card_exp_month;
  std::optional<std::string> card_exp_year;

  friend bool operator==(const VaultSearchResult&, const VaultSearchResult&) = default;
};

struct SearchHit {
  std::uint32_t score;
  const CachedItem* item;  // points into the list searched
};

// 0 for an empty field; otherwise the first of exact, prefix, contains that applies.
std::uint32_t score_field(std::string_view field, std::string_view query, FieldScores scores);

std::uint32_t score_item(const CachedItem& item, std::string_view query);

// Items scoring above 0, by score (higher first), then name and key in byte
// order, then list order; at most `limit`. `query` is already normalised.
std::vector<SearchHit> search_items(const std::vector<CachedItem>& items, std::string_view query,
                                    std::size_t limit);

// The same as search_items, scoring the texts of `texts` (search_texts_of
// `items`) instead of reading them from the items.
std::vector<SearchHit> search_items(const std::vector<CachedItem>& items, const SearchTexts& texts,
                                    std::string_view query, std::size_t limit);

SearchTexts search_texts_of(const std::vector<CachedItem>& items);

// 20 when absent; otherwise clamped to 1..20.
std::size_t effective_search_limit(std::optional<std::uint64_t> limit);

// The whole search for a raw query: normalises it, returns nothing when it is
// too short to search (is_searchable_query), else the ranked records. Call it
// with the VaultState lock held.
std::vector<VaultSearchResult> search_vault(const std::vector<CachedItem>& items,
                                            std::string_view raw_query,
                                            std::optional<std::uint64_t> limit);

// search_vault over the cache's view, through its search texts. Call it with
// the VaultState lock held.
std::vector<VaultSearchResult> search_cache(const VaultState& state, std::string_view raw_query,
                                            std::optional<std::uint64_t> limit);

// An object with all nine members in order; absent values are null.
Json to_json(const VaultSearchResult& result);
Json to_json(const std::vector<VaultSearchResult>& results);

}  // namespace vantle
