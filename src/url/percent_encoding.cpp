/*
 * Turns single code points into percent-encoded UTF-8 and undoes the escapes in a whole text.
 * Encoding looks up each UTF-8 byte in the chosen set through in_set; decoding reads digit pairs
 * through hex_value. Nothing is kept between calls.
 */
#include "url/percent_encoding.h"

#include "core/text.h"

namespace vantle {
namespace {

bool in_set(unsigned char byte, EncodeSet set) {
  // Control bytes, 0x7F and the bytes of multi-byte UTF-8 sequences belong to every set, so the
  // cases below decide on printable ASCII alone. "%" is in none of them, so an escape already in
  // the input, such as "%41", is not encoded twice.
  if (byte < 0x20 || byte > 0x7E) return true;
  switch (set) {
    case EncodeSet::C0Control:
      return false;
    case EncodeSet::Fragment:
      return byte == ' ' || byte == '"' || byte == '<' || byte == '>' || byte == '`';
    case EncodeSet::Query:
      return byte == ' ' || byte == '"' || byte == '#' || byte == '<' || byte == '>';
    case EncodeSet::SpecialQuery:
      return in_set(byte, EncodeSet::Query) || byte == '\'';
    case EncodeSet::Path:
      return in_set(byte, EncodeSet::Query) || byte == '?' || byte == '`' || byte == '{' ||
             byte == '}';
    case EncodeSet::Userinfo:
      return in_set(byte, EncodeSet::Path) || byte == '/' || byte == ':' || byte == ';' ||
             byte == '=' || byte == '@' || (byte >= '[' && byte <= '^') || byte == '|';
  }
  return true;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

void percent_encode(SecretString& out, char32_t code_point, EncodeSet set) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  char encoded[4];
  const std::size_t length = encode_utf8(code_point, encoded);
  for (std::size_t i = 0; i < length; ++i) {
    const char c = encoded[i];
    const auto byte = static_cast<unsigned char>(c);
    if (in_set(byte, set)) {
      out.push_back('%');
      out.push_back(kHex[byte >> 4]);
      out.push_back(kHex[byte & 0x0F]);
    } else {
      out.push_back(c);
    }
  }
  // The local bytes are part of a secret, so they are wiped before the stack space is reused.
  wipe_bytes(encoded, sizeof encoded);
}

SecretString percent_decode(std::string_view text) {
  SecretString out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Both digits must lie inside the text: a final "%4" is copied as it is. Decoded output is not
    // scanned again, so "%2541" gives "%41".
    if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 &&
        hex_value(text[i + 2]) >= 0) {
      out.push_back(static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2])));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

}  // namespace vantle
