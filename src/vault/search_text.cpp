#include "vault/search_text.h"

namespace vantle {
namespace {

bool is_kept(char c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '/' ||
         c == '@' || c == '_' || c == ':';
}

}  // namespace

std::string normalize_search_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // Byte-wise is exact: every byte of a multi-byte UTF-8 character is a
  // separator, and a run of separators yields a single blank either way.
  bool after_separator = true;
  for (char c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (is_kept(c)) {
      out.push_back(c);
      after_separator = false;
    } else if (!after_separator) {
      out.push_back(' ');
      after_separator = true;
    }
  }
  if (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

}  // namespace vantle
