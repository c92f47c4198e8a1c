// The application/x-www-form-urlencoded parser of the WHATWG URL Standard, as
// URLSearchParams applies it to a URL's query.
#pragma once

#include <string_view>
#include <vector>

#include "totp/secret_buffer.h"

namespace vantle::totp {

struct QueryPair {
  SecretBytes name;
  SecretBytes value;
};

// Pairs split on "&", name and value on the first "=", "+" read as a space,
// percent escapes decoded, invalid UTF-8 replaced by U+FFFD. Empty pieces
// are skipped; order and duplicates are kept.
std::vector<QueryPair> parse_form_urlencoded(std::string_view query);

}  // namespace vantle::totp
