/*
 * Reads UTF-8 one code point at a time and builds trimming, splitting, validation and lossy
 * decoding on that. decode_at does the reading: it checks a sequence and, on failure, says how
 * many bytes to skip, so loops that continue past bad bytes still advance. decode_before finds the
 * sequence in front of a position for trim_end. The trimming and splitting functions return views
 * into the caller's text, which must outlive them. Nothing here keeps state between calls.
 */
#include "core/text.h"

#include <cstdint>
#include <optional>

namespace vantle {
namespace {

struct Decoded {
  char32_t code_point;
  std::size_t length;
};

// Decodes one well-formed UTF-8 sequence at `pos`; nullopt when the bytes
// there are not one. `length` on failure is the maximal subpart to replace.
std::optional<Decoded> decode_at(std::string_view s, std::size_t pos, std::size_t& invalid_length) {
  // Requires pos < s.size(). The lead byte sets how many continuation bytes follow, and each of
  // those adds six bits: E2 82 AC starts as 0x2, becomes 0x82 and ends as 0x20AC.
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char lead = byte(pos);
  invalid_length = 1;
  if (lead < 0x80) return Decoded{lead, 1};

  std::size_t need = 0;
  char32_t cp = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  // C0 and C1 are refused because they could only encode values below 0x80, which take a single
  // byte.
  if (lead >= 0xC2 && lead <= 0xDF) {
    need = 1;
    cp = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    need = 2;
    cp = lead & 0x0F;
    // The first continuation byte has a narrower range after four leads: E0 and F0 exclude
    // overlong forms, ED excludes the surrogates from U+D800, and F4 excludes values above
    // U+10FFFF.
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    need = 3;
    cp = lead & 0x07;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return std::nullopt;
  }
  for (std::size_t i = 1; i <= need; ++i) {
    if (pos + i >= s.size()) return std::nullopt;
    const unsigned char b = byte(pos + i);
    const unsigned char lo = i == 1 ? low : 0x80;
    const unsigned char hi = i == 1 ? high : 0xBF;
    if (b < lo || b > hi) return std::nullopt;
    cp = (cp << 6) | (b & 0x3F);
    // Counts the bytes accepted so far. For E2 82 41 it ends at 2, so E2 82 is replaced as one
    // unit and 41 is read afresh as 'A'.
    invalid_length = i + 1;
  }
  return Decoded{cp, need + 1};
}

// Decodes the code point that ends just before `end`, if it is well formed.
std::optional<Decoded> decode_before(std::string_view s, std::size_t end) {
  // Requires end > 0. Steps back over at most four bytes to find a lead byte, then decodes
  // forwards from there.
  std::size_t start = end;
  for (std::size_t back = 0; back < 4 && start > 0; ++back) {
    --start;
    if ((static_cast<unsigned char>(s[start]) & 0xC0) != 0x80) break;
  }
  std::size_t ignored = 0;
  auto decoded = decode_at(s, start, ignored);
  // The sequence must finish exactly at end: for 'a' followed by a stray 80, the search stops at
  // 'a', whose length of 1 falls short, so the result is nullopt.
  if (!decoded || start + decoded->length != end) return std::nullopt;
  return decoded;
}

}  // namespace

bool is_unicode_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

std::string_view trim_start(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t ignored = 0;
    auto decoded = decode_at(text, pos, ignored);
    // Malformed bytes are not white space, so trimming stops at them and leaves them in place.
    if (!decoded || !is_unicode_white_space(decoded->code_point)) break;
    pos += decoded->length;
  }
  return text.substr(pos);
}

std::string_view trim_end(std::string_view text) {
  std::size_t end = text.size();
  while (end > 0) {
    auto decoded = decode_before(text, end);
    if (!decoded || !is_unicode_white_space(decoded->code_point)) break;
    end -= decoded->length;
  }
  return text.substr(0, end);
}

std::string_view trim(std::string_view text) { return trim_end(trim_start(text)); }

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i];
    char y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

bool is_valid_utf8(std::string_view bytes) {
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    std::size_t ignored = 0;
    auto decoded = decode_at(bytes, pos, ignored);
    if (!decoded) return false;
    pos += decoded->length;
  }
  return true;
}

std::string decode_utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    std::size_t invalid_length = 1;
    auto decoded = decode_at(bytes, pos, invalid_length);
    if (decoded) {
      out.append(bytes.substr(pos, decoded->length));
      pos += decoded->length;
    } else {
      out.append("\xEF\xBF\xBD");
      pos += invalid_length;
    }
  }
  return out;
}

std::vector<std::string_view> split_white_space(std::string_view text) {
  std::vector<std::string_view> words;
  std::size_t pos = 0;
  std::size_t word_start = std::string_view::npos;
  while (pos < text.size()) {
    std::size_t invalid_length = 1;
    auto decoded = decode_at(text, pos, invalid_length);
    // Invalid bytes count as part of a word; word_start is npos while no word is open.
    const std::size_t length = decoded ? decoded->length : invalid_length;
    if (decoded && is_unicode_white_space(decoded->code_point)) {
      if (word_start != std::string_view::npos) {
        words.push_back(text.substr(word_start, pos - word_start));
        word_start = std::string_view::npos;
      }
    } else if (word_start == std::string_view::npos) {
      word_start = pos;
    }
    pos += length;
  }
  if (word_start != std::string_view::npos) words.push_back(text.substr(word_start));
  return words;
}

DecodedCodePoint decode_code_point(std::string_view text, std::size_t pos) {
  std::size_t invalid_length = 1;
  if (auto decoded = decode_at(text, pos, invalid_length)) {
    return {decoded->code_point, decoded->length};
  }
  return {0xFFFD, invalid_length};
}

std::size_t encode_utf8(char32_t cp, char out[4]) {
  // Chooses the shortest form that holds the value, then spreads its bits from the top: U+20AC
  // splits into 2, 2 and 2C in hex, written as E2 82 AC.
  if (cp < 0x80) {
    out[0] = static_cast<char>(cp);
    return 1;
  }
  if (cp < 0x800) {
    out[0] = static_cast<char>(0xC0 | (cp >> 6));
    out[1] = static_cast<char>(0x80 | (cp & 0x3F));
    return 2;
  }
  if (cp < 0x10000) {
    out[0] = static_cast<char>(0xE0 | (cp >> 12));
    out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (cp & 0x3F));
    return 3;
  }
  out[0] = static_cast<char>(0xF0 | (cp >> 18));
  out[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
  out[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
  out[3] = static_cast<char>(0x80 | (cp & 0x3F));
  return 4;
}

}  // namespace vantle
