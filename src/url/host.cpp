/*
 * Turns the host of a URL, given as code points, into its serialized text, or nullopt when it is
 * not valid. Bracketed input is read as IPv6, opaque input is checked and encoded, and the rest is
 * decoded as a domain, which moves on to the IPv4 parser when its last label looks like a number.
 * Addresses pass through a numeric form, so different spellings of one address come out the same.
 */
#include "url/host.h"

#include <array>
#include <cstdint>
#include <vector>

#include "core/text.h"
#include "url/percent_encoding.h"

namespace vantle {
namespace {

using View = SecretCodePoints::View;
using Ipv6Address = std::array<std::uint16_t, 8>;

// Lies above the largest code point, U+10FFFF, so it cannot be mistaken for input when the parser
// looks past the end.
constexpr char32_t kEnd = 0xFFFFFFFF;

bool is_ascii_digit(char32_t c) { return c >= '0' && c <= '9'; }

int hex_digit_value(char32_t c) {
  if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<int>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<int>(c - 'A' + 10);
  return -1;
}

bool is_forbidden_host_code_point(char32_t c) {
  switch (c) {
    case 0x00:
    case 0x09:
    case 0x0A:
    case 0x0D:
    case ' ':
    case '#':
    case '/':
    case ':':
    case '<':
    case '>':
    case '?':
    case '@':
    case '[':
    case '\\':
    case ']':
    case '^':
    case '|':
      return true;
    default:
      return false;
  }
}

// A "%" is refused here because domains are checked after percent-decoding.
bool is_forbidden_domain_code_point(char32_t c) {
  return is_forbidden_host_code_point(c) || c <= 0x1F || c == '%' || c == 0x7F;
}

// Fills the eight pieces from the left. "::" takes up one zero piece itself, and `compress` holds
// the index just after it; the pieces that follow are moved to the right end once their number is
// known.
std::optional<Ipv6Address> parse_ipv6(View input) {
  Ipv6Address address{};
  std::size_t piece_index = 0;
  std::optional<std::size_t> compress;
  std::size_t pointer = 0;
  const auto at = [&](std::size_t i) { return i < input.size() ? input[i] : kEnd; };

  if (at(pointer) == ':') {
    if (at(pointer + 1) != ':') return std::nullopt;
    pointer += 2;
    compress = ++piece_index;
  }
  while (at(pointer) != kEnd) {
    if (piece_index == 8) return std::nullopt;
    if (at(pointer) == ':') {
      if (compress) return std::nullopt;
      ++pointer;
      compress = ++piece_index;
      continue;
    }
    unsigned value = 0;
    std::size_t length = 0;
    while (length < 4 && hex_digit_value(at(pointer)) >= 0) {
      value = value * 16 + static_cast<unsigned>(hex_digit_value(at(pointer)));
      ++pointer;
      ++length;
    }
    if (at(pointer) == '.') {
      if (length == 0) return std::nullopt;
      // The digits just read as hexadecimal are really the first decimal number of an embedded
      // IPv4 address, so go back and read them again.
      pointer -= length;
      // The IPv4 part fills two pieces, so it can start at index 6 at the latest.
      if (piece_index > 6) return std::nullopt;
      int numbers_seen = 0;
      while (at(pointer) != kEnd) {
        std::optional<unsigned> ipv4_piece;
        if (numbers_seen > 0) {
          if (at(pointer) != '.' || numbers_seen >= 4) return std::nullopt;
          ++pointer;
        }
        if (!is_ascii_digit(at(pointer))) return std::nullopt;
        while (is_ascii_digit(at(pointer))) {
          const unsigned number = at(pointer) - '0';
          if (!ipv4_piece) {
            ipv4_piece = number;
          } else if (*ipv4_piece == 0) {
            // A second digit after a leading zero is refused: "0" is fine, "01" is not.
            return std::nullopt;
          } else {
            *ipv4_piece = *ipv4_piece * 10 + number;
          }
          if (*ipv4_piece > 255) return std::nullopt;
          ++pointer;
        }
        // Two decimal numbers share one piece: 192 and 168 give 192 * 0x100 + 168 = 0xC0A8.
        address[piece_index] =
            static_cast<std::uint16_t>(address[piece_index] * 0x100 + *ipv4_piece);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece_index;
      }
      if (numbers_seen != 4) return std::nullopt;
      break;
    }
    if (at(pointer) == ':') {
      ++pointer;
      // A single colon must be followed by something, so "1:" fails, while "1::" goes on to the
      // compression branch.
      if (at(pointer) == kEnd) return std::nullopt;
    } else if (at(pointer) != kEnd) {
      return std::nullopt;
    }
    address[piece_index] = static_cast<std::uint16_t>(value);
    ++piece_index;
  }
  if (compress) {
    // For "1::2", `compress` is 2 and `piece_index` is 3, so one swap moves the 2 from index 2 to
    // index 7 and leaves zeros between.
    std::size_t swaps = piece_index - *compress;
    piece_index = 7;
    while (piece_index != 0 && swaps > 0) {
      std::swap(address[piece_index], address[*compress + swaps - 1]);
      --piece_index;
      --swaps;
    }
  } else if (piece_index != 8) {
    return std::nullopt;
  }
  return address;
}

void append_ascii(SecretString& out, std::string_view text) { out.append(text); }

void append_number(SecretString& out, std::uint64_t value, int base) {
  static constexpr char kDigits[] = "0123456789abcdef";
  // Twenty digits hold the largest 64-bit value in decimal; smaller bases than 10 would need more
  // room.
  char digits[20];
  std::size_t count = 0;
  do {
    digits[count++] = kDigits[value % static_cast<std::uint64_t>(base)];
    value /= static_cast<std::uint64_t>(base);
  } while (value != 0);
  while (count > 0) out.push_back(digits[--count]);
}

SecretString serialize_ipv6(const Ipv6Address& address) {
  // The first longest run of two or more zero pieces is written as "::".
  std::optional<std::size_t> compress;
  // Starting at 1 keeps a single zero piece from being compressed, and the strict comparison below
  // keeps the first of two equal runs.
  std::size_t best_length = 1;
  for (std::size_t i = 0; i < 8;) {
    std::size_t run = 0;
    while (i + run < 8 && address[i + run] == 0) ++run;
    if (run > best_length) {
      best_length = run;
      compress = i;
    }
    i += run == 0 ? 1 : run;
  }
  SecretString out;
  out.push_back('[');
  bool ignore_zero = false;
  for (std::size_t i = 0; i < 8; ++i) {
    if (ignore_zero && address[i] == 0) continue;
    ignore_zero = false;
    if (compress == i) {
      // After an earlier piece its own ":" is already written, so one more completes the "::".
      append_ascii(out, i == 0 ? "::" : ":");
      ignore_zero = true;
      continue;
    }
    append_number(out, address[i], 16);
    if (i != 7) out.push_back(':');
  }
  out.push_back(']');
  return out;
}

// Empty input gives an empty host here, whereas a domain must not be empty.
std::optional<SecretString> parse_opaque_host(View input) {
  for (char32_t c : input) {
    if (is_forbidden_host_code_point(c)) return std::nullopt;
  }
  SecretString out;
  for (char32_t c : input) percent_encode(out, c, EncodeSet::C0Control);
  return out;
}

// The result has at least one part, even for empty input, so callers may use back() without a
// check. The views point into `input`.
std::vector<View> split_on_dots(View input) {
  std::vector<View> parts;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= input.size(); ++i) {
    if (i == input.size() || input[i] == '.') {
      parts.push_back(input.substr(start, i - start));
      start = i + 1;
    }
  }
  return parts;
}

// An IPv4 number in decimal, octal ("0" prefix) or hexadecimal ("0x"),
// saturated far above any value an address can hold.
std::optional<std::uint64_t> parse_ipv4_number(View input) {
  if (input.empty()) return std::nullopt;
  int radix = 10;
  // The size tests leave a lone "0" as decimal, while "0x" with no digits after it reads as zero.
  if (input.size() >= 2 && input[0] == '0' && (input[1] == 'x' || input[1] == 'X')) {
    input.remove_prefix(2);
    radix = 16;
  } else if (input.size() >= 2 && input[0] == '0') {
    input.remove_prefix(1);
    radix = 8;
  }
  std::uint64_t value = 0;
  for (char32_t c : input) {
    const int digit = hex_digit_value(c);
    if (digit < 0 || digit >= radix) return std::nullopt;
    // The cap of 2^40 keeps the next multiplication within 64 bits and still exceeds the largest
    // limit in parse_ipv4, 2^32, so an oversized number is refused there.
    value = std::min<std::uint64_t>(
        value * static_cast<std::uint64_t>(radix) + static_cast<std::uint64_t>(digit),
        std::uint64_t{1} << 40);
  }
  return value;
}

bool ends_in_a_number(View input) {
  std::vector<View> parts = split_on_dots(input);
  if (parts.back().empty()) {
    if (parts.size() == 1) return false;
    parts.pop_back();
  }
  const View last = parts.back();
  if (!last.empty()) {
    // Digits alone settle it, even when they form no valid number: "09" is bad octal but still
    // sends the host to parse_ipv4, where it fails instead of passing as a name.
    bool all_digits = true;
    for (char32_t c : last) all_digits = all_digits && is_ascii_digit(c);
    if (all_digits) return true;
  }
  return parse_ipv4_number(last).has_value();
}

std::optional<SecretString> parse_ipv4(View input) {
  std::vector<View> parts = split_on_dots(input);
  if (parts.back().empty() && parts.size() > 1) parts.pop_back();
  if (parts.size() > 4) return std::nullopt;
  std::vector<std::uint64_t> numbers;
  for (View part : parts) {
    const auto number = parse_ipv4_number(part);
    if (!number) return std::nullopt;
    numbers.push_back(*number);
  }
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
    if (numbers[i] > 255) return std::nullopt;
  }
  // The last number fills all the bytes the others leave: with two parts the limit is 2^24, with
  // four it is 2^8.
  const std::uint64_t limit = std::uint64_t{1} << (8 * (5 - numbers.size()));
  if (numbers.back() >= limit) return std::nullopt;
  std::uint64_t address = numbers.back();
  // "127.1" gives 1 + (127 << 24), which is written as 127.0.0.1.
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) address += numbers[i] << (8 * (3 - i));

  SecretString out;
  for (int shift = 24; shift >= 0; shift -= 8) {
    append_number(out, (address >> shift) & 0xFF, 10);
    if (shift != 0) out.push_back('.');
  }
  return out;
}

std::optional<SecretString> parse_domain(View input) {
  SecretString encoded;
  for (char32_t c : input) append_utf8(encoded, c);
  // Decoding comes before the checks below, so an escaped delimiter such as "%2F" is refused like
  // a plain "/".
  const SecretString decoded = percent_decode(encoded.view());
  SecretCodePoints domain = decode_utf8(decoded.view());

  // The Standard's fast path for ASCII domains is ASCII lower-casing; other
  // code points are kept as they are (see the header), except U+FFFD, which
  // UTS #46 disallows and which stands for bytes that were not UTF-8.
  SecretCodePoints ascii_domain;
  for (char32_t c : domain.view()) {
    if (c == 0xFFFD) return std::nullopt;
    ascii_domain.push_back(c >= 'A' && c <= 'Z' ? c + 0x20 : c);
  }
  if (ascii_domain.empty()) return std::nullopt;
  for (char32_t c : ascii_domain.view()) {
    if (is_forbidden_domain_code_point(c)) return std::nullopt;
  }
  if (ends_in_a_number(ascii_domain.view())) return parse_ipv4(ascii_domain.view());
  SecretString out;
  for (char32_t c : ascii_domain.view()) append_utf8(out, c);
  return out;
}

}  // namespace

std::optional<SecretString> parse_host(View input, bool is_opaque) {
  if (!input.empty() && input.front() == '[') {
    if (input.size() < 2 || input.back() != ']') return std::nullopt;
    const auto address = parse_ipv6(input.substr(1, input.size() - 2));
    if (!address) return std::nullopt;
    return serialize_ipv6(*address);
  }
  if (is_opaque) return parse_opaque_host(input);
  return parse_domain(input);
}

}  // namespace vantle
