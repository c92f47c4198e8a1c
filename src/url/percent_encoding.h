// Percent-encoding and -decoding as the WHATWG URL Standard defines them.
#pragma once

#include <string_view>

#include "core/secret_string.h"

namespace vantle {

// The code point sets of the URL Standard, each a superset of the one before
// it (C0 control ⊂ fragment; C0 control ⊂ query ⊂ special-query; query ⊂ path
// ⊂ userinfo).
enum class EncodeSet { C0Control, Fragment, Query, SpecialQuery, Path, Userinfo };

// Appends `code_point` to `out`, UTF-8 encoded, with every byte in `set`
// written as "%XX".
void percent_encode(SecretString& out, char32_t code_point, EncodeSet set);

// Decodes "%XX" escapes with two hex digits; any other "%" stays as it is.
SecretString percent_decode(std::string_view text);

}  // namespace vantle
