// The application/x-www-form-urlencoded parser of the WHATWG URL Standard, as
// URLSearchParams applies it to a URL's query.
#pragma once

#include <string_view>
#include <vector>

#include "core/secret_string.h"

namespace vantle {

struct QueryPair {
  SecretString name;
  SecretString value;
};

// Pairs split on "&", name and value on the first "=", "+" read as a space,
// percent escapes decoded, invalid UTF-8 replaced by U+FFFD. Empty pieces
// are skipped; order and duplicates are kept.
std::vector<QueryPair> parse_form_urlencoded(std::string_view query);

}  // namespace vantle
