/*
 * Turns base32 text into key bytes by feeding five bits per character into an accumulator and
 * taking out a byte whenever eight are there. Blank input is refused first, so it gets its own
 * error.
 */
#include "totp/base32.h"

#include <cstdint>
#include <optional>

#include "core/text.h"

namespace vantle::totp {
namespace {

std::optional<std::uint32_t> base32_value(char32_t c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a';
  if (c >= '2' && c <= '7') return c - '2' + 26;
  return std::nullopt;
}

bool is_blank(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    const DecodedCodePoint decoded = decode_code_point(text, pos);
    if (!is_unicode_white_space(decoded.value)) return false;
    pos += decoded.length;
  }
  return true;
}

}  // namespace

TotpResult<SecretString> decode_base32_secret(std::string_view text) {
  if (is_blank(text)) return std::unexpected(TotpError::SecretEmpty);

  SecretString key;
  // An upper bound at five bits per character, so the key need not grow while it fills.
  key.reserve(text.size() * 5 / 8 + 1);
  std::uint32_t bits = 0;
  int bit_count = 0;
  bool valid = true;
  for (std::size_t pos = 0; pos < text.size();) {
    const DecodedCodePoint decoded = decode_code_point(text, pos);
    pos += decoded.length;
    if (is_unicode_white_space(decoded.value) || decoded.value == '=') continue;
    const auto value = base32_value(decoded.value);
    if (!value) {
      valid = false;
      break;
    }
    bits = (bits << 5) | *value;
    bit_count += 5;
    // For "MY", 12 and 24 give 408 in ten bits; 408 >> 2 is 102, the byte 'f', and two bits stay.
    if (bit_count >= 8) {
      bit_count -= 8;
      key.push_back(static_cast<char>((bits >> bit_count) & 0xFF));
    }
    bits &= (1u << bit_count) - 1;
  }
  // Reached with good and bad input alike, hence the break above instead of a return; "=" alone
  // arrives here with an empty key.
  wipe_bytes(&bits, sizeof bits);
  if (!valid || key.empty()) return std::unexpected(TotpError::SecretNotBase32);
  return key;
}

}  // namespace vantle::totp
