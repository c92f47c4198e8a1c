#include "vault/search_text.h"

#include <glib.h>

#include <algorithm>
#include <array>
#include <memory>

namespace vantle {
namespace {

// ASCII bytes kept by the normaliser, after capitals are lowered.
constexpr std::array<bool, 128> KEPT_ASCII = [] {
  std::array<bool, 128> kept{};
  for (char c = 'a'; c <= 'z'; ++c) kept[static_cast<unsigned char>(c)] = true;
  for (char c = '0'; c <= '9'; ++c) kept[static_cast<unsigned char>(c)] = true;
  for (char c : {'-', '.', '/', '@', '_', ':'}) kept[static_cast<unsigned char>(c)] = true;
  return kept;
}();

struct GFree {
  void operator()(char* text) const { g_free(text); }
};
using GText = std::unique_ptr<char, GFree>;

bool is_ascii(std::string_view text) {
  return std::ranges::all_of(text, [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

enum class Role { kept, dropped, separator };

// What the normaliser does with one character of a folded, decomposed text.
Role role_of(gunichar c) {
  if (c < 0x80) return KEPT_ASCII[c] ? Role::kept : Role::separator;
  switch (g_unichar_type(c)) {
    case G_UNICODE_UPPERCASE_LETTER:
    case G_UNICODE_LOWERCASE_LETTER:
    case G_UNICODE_TITLECASE_LETTER:
    case G_UNICODE_MODIFIER_LETTER:
    case G_UNICODE_OTHER_LETTER:
    case G_UNICODE_DECIMAL_NUMBER:
    case G_UNICODE_LETTER_NUMBER:
    case G_UNICODE_OTHER_NUMBER:
    // A vowel sign of Devanagari, Bengali, Tamil and others is part of its
    // word; dropping it would split words where the eye sees none.
    case G_UNICODE_SPACING_MARK:
      return Role::kept;
    // Accents and the like, and invisible characters such as the soft
    // hyphen and the zero-width joiners.
    case G_UNICODE_NON_SPACING_MARK:
    case G_UNICODE_ENCLOSING_MARK:
    case G_UNICODE_FORMAT:
      return Role::dropped;
    default:
      return Role::separator;
  }
}

bool is_ideographic(gunichar c) {
  switch (g_unichar_get_script(c)) {
    case G_UNICODE_SCRIPT_HAN:
    case G_UNICODE_SCRIPT_HIRAGANA:
    case G_UNICODE_SCRIPT_KATAKANA:
    case G_UNICODE_SCRIPT_HANGUL:
    case G_UNICODE_SCRIPT_BOPOMOFO:
      return true;
    default:
      return false;
  }
}

// Appends the character at [at, next) in lower case. Case folding leaves
// nearly every letter so; Cherokee it folds to capitals, while GLib folds
// those capitals to small letters, so only lowering after folding makes the
// two forms of a Cherokee word one.
void append_lower(std::string& out, gunichar c, const char* at, const char* next) {
  const gunichar lower = g_unichar_tolower(c);
  if (lower == c) {
    out.append(at, next);
    return;
  }
  char bytes[6];
  out.append(bytes, static_cast<std::size_t>(g_unichar_to_utf8(lower, bytes)));
}

std::string normalize_unicode_text(std::string_view text) {
  // GLib's text functions need valid UTF-8: a stray byte (and a NUL) becomes
  // U+FFFD, a separator.
  const GText valid{g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()))};
  const GText folded{g_utf8_casefold(valid.get(), -1)};
  const GText decomposed{g_utf8_normalize(folded.get(), -1, G_NORMALIZE_NFD)};
  if (!decomposed) return {};
  std::string out;
  out.reserve(std::char_traits<char>::length(decomposed.get()));
  bool after_separator = true;
  for (const char* at = decomposed.get(); *at != '\0';) {
    const char* const next = g_utf8_next_char(at);
    const gunichar c = g_utf8_get_char(at);
    switch (role_of(c)) {
      case Role::kept:
        append_lower(out, c, at, next);
        after_separator = false;
        break;
      case Role::dropped:
        break;
      case Role::separator:
        if (!after_separator) out.push_back(' ');
        after_separator = true;
        break;
    }
    at = next;
  }
  if (!out.empty() && out.back() == ' ') out.pop_back();
  if (is_ascii(out)) return out;
  // Composed again, so a Hangul syllable is one character, as typed.
  const GText composed{
      g_utf8_normalize(out.data(), static_cast<gssize>(out.size()), G_NORMALIZE_NFC)};
  return composed ? std::string(composed.get()) : out;
}

}  // namespace

std::string normalize_ascii_text(std::string_view text) {
  // The output is never longer than the text: it is written in place and cut
  // to size, which a vault load doing this for every item notices.
  std::string out(text.size(), '\0');
  std::size_t length = 0;
  // Byte-wise: every byte of a multi-byte UTF-8 character is a separator,
  // and a run of separators yields a single blank either way.
  bool after_separator = true;
  for (char c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80 && KEPT_ASCII[byte]) {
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

std::string normalize_search_text(std::string_view text) {
  // Most names, addresses and user names are ASCII, where folding is lowering.
  return is_ascii(text) ? normalize_ascii_text(text) : normalize_unicode_text(text);
}

bool is_searchable_query(std::string_view normalized_query) {
  if (!g_utf8_validate(normalized_query.data(), static_cast<gssize>(normalized_query.size()),
                       nullptr)) {
    return false;
  }
  const char* const begin = normalized_query.data();
  const char* const end = begin + normalized_query.size();
  std::size_t length = 0;
  bool ideographic = true;
  for (const char* at = begin; at < end; at = g_utf8_next_char(at)) {
    ++length;
    ideographic = ideographic && is_ideographic(g_utf8_get_char(at));
  }
  if (length >= SEARCH_MIN_QUERY_LENGTH) return true;
  return ideographic && length >= SEARCH_MIN_IDEOGRAPHIC_QUERY_LENGTH;
}

}  // namespace vantle
