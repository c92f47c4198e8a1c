/*
 * Scores the three normalised texts of each cached item against a normalised query, ranks the hits
 * and copies the best into result records. search_vault reads the texts from the items;
 * search_cache reads the same texts laid end to end in one string, which search_texts_of builds
 * and which must be rebuilt whenever the item list changes. Hits point into the item list, so that
 * list has to stay unchanged until results_of has made its copies.
 */
#include "vault/search.h"

#include <algorithm>
#include <cstring>

#include "vault/search_text.h"

namespace vantle {
namespace {

VaultSearchResult result_of(const CachedItem& item) {
  return VaultSearchResult{
      .id = item.key,
      .name = item.name,
      .item_type = item.item_type,
      .urls = item.urls,
      .username = item.username,
      .card_brand = item.card_brand,
      .card_last4 = item.card_last4,
      .card_exp_month = item.card_exp_month,
      .card_exp_year = item.card_exp_year,
  };
}

// The first position of `query` in `field`, as string_view::find gives it.
// The library's find calls memcmp at every position holding the query's first
// letter; with a few letters looked for in short texts that call costs more
// than the comparison, and a search makes three of these per cached item. So
// memchr finds the candidates and the rest of the query is compared inline.
std::size_t find_query(std::string_view field, std::string_view query) {
  // Tested first because an empty query has no front() for memchr to look for; it matches at 0, as
  // with string_view::find.
  if (query.empty()) return 0;
  if (query.size() > field.size()) return std::string_view::npos;
  const char* const begin = field.data();
  // The last position where the whole query still fits: 10 bytes searched for 4 leave starts 0 to
  // 6, so at[matched] below never reads past the field.
  const char* const last_start = begin + (field.size() - query.size());
  for (const char* at = begin; at <= last_start; ++at) {
    const std::size_t left = static_cast<std::size_t>(last_start - at) + 1;
    // Jumps to the next candidate. After a failed comparison ++at resumes one byte further on, so
    // overlapping starts are not missed: "aab" in "aaab" is found at 1.
    at = static_cast<const char*>(std::memchr(at, query.front(), left));
    if (at == nullptr) return std::string_view::npos;
    std::size_t matched = 1;
    while (matched < query.size() && at[matched] == query[matched]) ++matched;
    if (matched == query.size()) return static_cast<std::size_t>(at - begin);
  }
  return std::string_view::npos;
}

// Best first, at most `limit`. The list position breaks the last ties, so a
// partial sort gives exactly what a stable sort would.
std::vector<SearchHit> ranked(std::vector<SearchHit> hits, std::size_t limit) {
  const auto ranks_before = [](const SearchHit& a, const SearchHit& b) {
    if (a.score != b.score) return a.score > b.score;
    if (const auto order = a.item->name <=> b.item->name; order != 0) return order < 0;
    if (const auto order = a.item->key <=> b.item->key; order != 0) return order < 0;
    // Both pointers lie in the same vector, so the lower address is the earlier entry; a repeated
    // id gives two entries with equal keys.
    return a.item < b.item;
  };
  const std::size_t kept = std::min(limit, hits.size());
  std::partial_sort(hits.begin(), hits.begin() + static_cast<std::ptrdiff_t>(kept), hits.end(),
                    ranks_before);
  // partial_sort leaves the entries after the first `kept` in no particular order; they are cut
  // here.
  hits.resize(kept);
  return hits;
}

std::vector<VaultSearchResult> results_of(const std::vector<SearchHit>& hits) {
  std::vector<VaultSearchResult> results;
  results.reserve(hits.size());
  for (const auto& hit : hits) results.push_back(result_of(*hit.item));
  return results;
}

}  // namespace

std::uint32_t score_field(std::string_view field, std::string_view query, FieldScores scores) {
  if (field.empty()) return 0;
  const std::size_t at = find_query(field, query);
  if (at == std::string_view::npos) return 0;
  // With NAME_SCORES, "git" scores 900 in "github" and 550 in "my github", while "github" against
  // itself scores 1800.
  if (at != 0) return scores.contains;
  return field.size() == query.size() ? scores.exact : scores.prefix;
}

std::uint32_t score_item(const CachedItem& item, std::string_view query) {
  return score_field(item.name_search, query, NAME_SCORES) +
         score_field(item.urls_search, query, URLS_SCORES) +
         score_field(item.username_search, query, USERNAME_SCORES);
}

std::vector<SearchHit> search_items(const std::vector<CachedItem>& items, std::string_view query,
                                    std::size_t limit) {
  std::vector<SearchHit> hits;
  for (const auto& item : items) {
    const std::uint32_t score = score_item(item, query);
    if (score > 0) hits.push_back(SearchHit{score, &item});
  }
  return ranked(std::move(hits), limit);
}

std::vector<SearchHit> search_items(const std::vector<CachedItem>& items, const SearchTexts& texts,
                                    std::string_view query, std::size_t limit) {
  // Texts that do not belong to these items would rank the wrong records.
  if (texts.ends.size() != 3 * items.size()) return search_items(items, query, limit);
  const std::string_view all = texts.text;
  std::size_t start = 0;
  std::size_t next = 0;
  // Takes the next text in the order search_texts_of wrote them. With ends 6, 16 and 19, the
  // second call reads 10 bytes from offset 6.
  const auto score_next_text = [&](FieldScores scores) {
    const std::size_t end = texts.ends[next++];
    const std::uint32_t score = score_field(all.substr(start, end - start), query, scores);
    start = end;
    return score;
  };
  std::vector<SearchHit> hits;
  for (const auto& item : items) {
    // Separate statements fix the order: each call moves the shared cursor, and C++ does not
    // define which operand of a sum is evaluated first.
    std::uint32_t score = score_next_text(NAME_SCORES);
    score += score_next_text(URLS_SCORES);
    score += score_next_text(USERNAME_SCORES);
    if (score > 0) hits.push_back(SearchHit{score, &item});
  }
  return ranked(std::move(hits), limit);
}

SearchTexts search_texts_of(const std::vector<CachedItem>& items) {
  SearchTexts texts;
  std::size_t size = 0;
  for (const auto& item : items) {
    size += item.name_search.size() + item.urls_search.size() + item.username_search.size();
  }
  texts.text.reserve(size);
  texts.ends.reserve(3 * items.size());
  for (const auto& item : items) {
    // Name, URLs, username: search_items reads them back in this order. An empty text still gets
    // its end, which keeps three ends per item.
    for (const std::string* text : {&item.name_search, &item.urls_search, &item.username_search}) {
      texts.text.append(*text);
      texts.ends.push_back(texts.text.size());
    }
  }
  return texts;
}

std::size_t effective_search_limit(std::optional<std::uint64_t> limit) {
  if (!limit) return SEARCH_DEFAULT_LIMIT;
  // Clamped as 64 bits before the cast, so a huge value cannot wrap to a small one: 0 becomes 1,
  // 500 becomes 20.
  return static_cast<std::size_t>(
      std::clamp<std::uint64_t>(*limit, SEARCH_MIN_LIMIT, SEARCH_MAX_LIMIT));
}

std::vector<VaultSearchResult> search_vault(const std::vector<CachedItem>& items,
                                            std::string_view raw_query,
                                            std::optional<std::uint64_t> limit) {
  const std::string query = normalize_search_text(raw_query);
  if (!is_searchable_query(query)) return {};
  return results_of(search_items(items, query, effective_search_limit(limit)));
}

std::vector<VaultSearchResult> search_cache(const VaultState& state, std::string_view raw_query,
                                            std::optional<std::uint64_t> limit) {
  const std::string query = normalize_search_text(raw_query);
  if (!is_searchable_query(query)) return {};
  return results_of(
      search_items(state.items, state.search_texts, query, effective_search_limit(limit)));
}

Json to_json(const VaultSearchResult& result) {
  Json object = Json::object();
  object["id"] = result.id;
  object["name"] = result.name;
  object["item_type"] = result.item_type;
  object["urls"] = result.urls;
  object["username"] = optional_json(result.username);
  object["card_brand"] = optional_json(result.card_brand);
  object["card_last4"] = optional_json(result.card_last4);
  object["card_exp_month"] = optional_json(result.card_exp_month);
  object["card_exp_year"] = optional_json(result.card_exp_year);
  return object;
}

Json to_json(const std::vector<VaultSearchResult>& results) {
  Json array = Json::array();
  for (const auto& result : results) array.push_back(to_json(result));
  return array;
}

}  // namespace vantle
