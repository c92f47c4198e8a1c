// The one text normaliser of the vault search. Item texts go through it once
// when the cache is built, queries on every search, so both sides compare alike.
#pragma once

#include <string>
#include <string_view>

namespace vantle {

// Lower-cases ASCII letters, keeps a-z, 0-9 and "-./@_:" and turns every run of
// other characters (non-ASCII included) into one blank; no blank at either end.
std::string normalize_search_text(std::string_view text);

}  // namespace vantle
