#include "vault/search_text.h"

#include <array>

namespace vantle {
namespace {

// Bytes kept by the normaliser, after ASCII capitals are lowered.
constexpr std::array<bool, 256> KEPT_BYTES = [] {
  std::array<bool, 256> kept{};
  for (char c = 'a'; c <= 'z'; ++c) kept[static_cast<unsigned char>(c)] = true;
  for (char c = '0'; c <= '9'; ++c) kept[static_cast<unsigned char>(c)] = true;
  for (char c : {'-', '.', '/', '@', '_', ':'}) kept[static_cast<unsigned char>(c)] = true;
  return kept;
}();

}  // namespace

std::string normalize_search_text(std::string_view text) {
  // The output is never longer than the text: it is written in place and cut
  // to size, which a vault load doing this for every item notices.
  std::string out(text.size(), '\0');
  std::size_t length = 0;
  // Byte-wise is exact: every byte of a multi-byte UTF-8 character is a
  // separator, and a run of separators yields a single blank either way.
  bool after_separator = true;
  for (char c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (KEPT_BYTES[static_cast<unsigned char>(c)]) {
      out[length++] = c;
      after_separator = false;
    } else if (!after_separator) {
      out[length++] = ' ';
      after_separator = true;
    }
  }
  if (length > 0 && out[length - 1] == ' ') --length;
  out.resize(length);
  return out;
}

}  // namespace vantle
