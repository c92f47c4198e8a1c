// The UTF-8 and Unicode white-space handling the TOTP engine needs. Bytes
// that are not well-formed UTF-8 read as U+FFFD, one per maximal invalid
// subpart, as the WHATWG Encoding Standard's decoder does.
#pragma once

#include <cstddef>
#include <string_view>

#include "totp/secret_buffer.h"

namespace vantle::totp {

struct DecodedCodePoint {
  char32_t value;
  std::size_t length;  // bytes consumed, at least 1
};

// Decodes the code point starting at `pos` (< text.size()).
DecodedCodePoint decode_code_point(std::string_view text, std::size_t pos);

SecretCodePoints decode_utf8(std::string_view text);

// Replaces every invalid subpart of `bytes` with U+FFFD.
SecretBytes decode_utf8_lossy(std::string_view bytes);

// Writes the UTF-8 form of `code_point` to `out`; returns its length (1 to 4).
std::size_t encode_utf8(char32_t code_point, char out[4]);
void append_utf8(SecretBytes& out, char32_t code_point);

// True for code points with the Unicode White_Space property.
bool is_unicode_white_space(char32_t code_point);

// Removes Unicode white space at both ends of UTF-8 text.
std::string_view trim(std::string_view text);

}  // namespace vantle::totp
