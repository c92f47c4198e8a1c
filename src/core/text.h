// Text helpers shared by every module: Unicode white-space trimming, ASCII
// case folding and lossy UTF-8 decoding of bytes that came from outside.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vantle {

// True for code points with the Unicode White_Space property.
bool is_unicode_white_space(char32_t code_point);

// Removes Unicode white space at both ends (or one end) of UTF-8 text.
std::string_view trim(std::string_view text);
std::string_view trim_start(std::string_view text);
std::string_view trim_end(std::string_view text);

// Lower-cases ASCII letters only; every other byte is kept as it is.
std::string ascii_lower(std::string_view text);
bool equals_ignoring_ascii_case(std::string_view a, std::string_view b);

bool is_valid_utf8(std::string_view bytes);

// Decodes bytes as UTF-8, replacing each maximal invalid subpart with U+FFFD.
// Not for secrets: see decode_utf8_lossy_secret.
std::string decode_utf8_lossy(std::string_view bytes);

// Splits at runs of Unicode white space; no empty words.
std::vector<std::string_view> split_white_space(std::string_view text);

struct DecodedCodePoint {
  char32_t value;
  std::size_t length;  // bytes consumed, at least 1
};

// Decodes the code point starting at `pos` (< text.size()). Bytes that are
// not well-formed UTF-8 read as U+FFFD, one per maximal invalid subpart, as
// the WHATWG Encoding Standard's decoder does.
DecodedCodePoint decode_code_point(std::string_view text, std::size_t pos);

// Writes the UTF-8 form of `code_point` to `out`; returns its length (1 to 4).
std::size_t encode_utf8(char32_t code_point, char out[4]);

}  // namespace vantle
