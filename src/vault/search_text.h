// The one text normaliser of the vault search. Item texts go through it once
// when the cache is built, queries on every search, so both sides compare alike.
// The overlay page measures queries with the same rules
// (web/assets/overlay/search-text.js), so it sends exactly the queries that
// can find something.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vantle {

inline constexpr std::size_t SEARCH_MIN_QUERY_LENGTH = 3;
// Chinese, Japanese and Korean write a word in one or two characters.
inline constexpr std::size_t SEARCH_MIN_IDEOGRAPHIC_QUERY_LENGTH = 2;

// The search form of a text, in Unicode normalisation form C:
// - case folded over all of Unicode (so "Straße" reads "strasse");
// - canonically decomposed, then nonspacing and enclosing marks (accents)
//   and invisible format characters dropped, so "Crème" reads "creme";
// - letters, digits and spacing vowel signs of every script kept, with
//   "-./@_:"; every run of other characters becomes one blank, and there is
//   no blank at either end.
// Bytes that are not UTF-8 count as other characters. An all-ASCII text
// takes a short path with the same result.
std::string normalize_search_text(std::string_view text);

// The ASCII form that names a cache scope: A-Z lowered, a-z, 0-9 and
// "-./@_:" kept, every run of other bytes one blank, none at either end.
// Item keys are built from it, so it never changes with the search's rules.
std::string normalize_ascii_text(std::string_view text);

// Whether a normalised query is long enough to be searched: three
// characters (blanks count), or two when both are ideographic (Han, kana,
// Hangul, Bopomofo).
bool is_searchable_query(std::string_view normalized_query);

}  // namespace vantle
