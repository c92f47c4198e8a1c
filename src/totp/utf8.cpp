/*
 * Converts between UTF-8 bytes and code points, and trims white space from UTF-8 text. The
 * decoding functions and the trimming share one step, which reads a single code point, reports how
 * many bytes it used and never fails: malformed input yields U+FFFD. Since that step consumes at
 * least one byte, the loops that advance by its length end on any input.
 */
#include "totp/utf8.h"

namespace vantle::totp {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

}  // namespace

// `pos` must be inside the text, because the lead byte is read without a bounds check.
DecodedCodePoint decode_code_point(std::string_view text, std::size_t pos) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(pos);
  if (lead < 0x80) return {lead, 1};

  std::size_t need = 0;
  char32_t value = 0;
  // These bounds apply to the first continuation byte only. They narrow after E0 and F0 to refuse
  // overlong forms, after ED to refuse surrogates, and after F4 to refuse values above U+10FFFF.
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    need = 1;
    value = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    need = 2;
    value = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    need = 3;
    value = lead & 0x07;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return {kReplacement, 1};
  }
  for (std::size_t i = 1; i <= need; ++i) {
    if (pos + i >= text.size()) return {kReplacement, i};
    const unsigned char b = byte(pos + i);
    // The offending byte is not consumed, as it may start a character of its own: E2 82 41 gives
    // U+FFFD with length 2, then "A".
    if (b < (i == 1 ? low : 0x80) || b > (i == 1 ? high : 0xBF)) return {kReplacement, i};
    value = (value << 6) | (b & 0x3F);
  }
  return {value, need + 1};
}

SecretCodePoints decode_utf8(std::string_view text) {
  SecretCodePoints out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    const DecodedCodePoint decoded = decode_code_point(text, pos);
    out.push_back(decoded.value);
    pos += decoded.length;
  }
  return out;
}

SecretBytes decode_utf8_lossy(std::string_view bytes) {
  SecretBytes out;
  // The worst case is a lone invalid byte, which grows to the three bytes of U+FFFD; valid
  // sequences keep their length.
  out.reserve(bytes.size() * 3);
  for (std::size_t pos = 0; pos < bytes.size();) {
    const DecodedCodePoint decoded = decode_code_point(bytes, pos);
    append_utf8(out, decoded.value);
    pos += decoded.length;
  }
  return out;
}

// The range is not checked, so the caller must pass a valid code point. U+20AC becomes E2 82 AC.
std::size_t encode_utf8(char32_t cp, char out[4]) {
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

void append_utf8(SecretBytes& out, char32_t cp) {
  char encoded[4];
  out.append(std::string_view(encoded, encode_utf8(cp, encoded)));
  // The stack copy may hold part of a secret, so it is wiped once appended.
  cleanse(encoded, sizeof encoded);
}

bool is_unicode_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// The result is a view into `text` and lives no longer than it does. Text that is all white space
// gives an empty view.
std::string_view trim(std::string_view text) {
  std::size_t start = 0;
  while (start < text.size()) {
    const DecodedCodePoint decoded = decode_code_point(text, start);
    if (!is_unicode_white_space(decoded.value)) break;
    start += decoded.length;
  }
  // Walk forward remembering where the last run of white space began, so the
  // end is found without decoding UTF-8 backwards.
  std::size_t end = start;
  for (std::size_t pos = start; pos < text.size();) {
    const DecodedCodePoint decoded = decode_code_point(text, pos);
    pos += decoded.length;
    if (!is_unicode_white_space(decoded.value)) end = pos;
  }
  return text.substr(start, end - start);
}

}  // namespace vantle::totp
