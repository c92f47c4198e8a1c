/*
 * Checks text helpers on input where bytes and characters differ: trimming, ASCII case folding and
 * the decoding of possibly invalid UTF-8. Non-ASCII characters are written as escapes so that the
 * expected bytes are explicit.
 */
#include <gtest/gtest.h>

#include "core/text.h"

namespace vantle {
namespace {

TEST(Trim, RemovesUnicodeWhiteSpaceAtBothEnds) {
  struct Case {
    const char* name;
    std::string input;
    std::string expected;
  };
  // In the last row both spaces go but the byte \xFF stays, since it decodes to no white space
  // character.
  const Case cases[] = {
      {"ascii blanks", "  a b \t\n", "a b"},
      {"no-break space and ideographic space", "\u00A0x\u3000", "x"},
      {"line separator and narrow nbsp", "\u2028y\u202F", "y"},
      {"next line", "\u0085z\u0085", "z"},
      {"zero width space is not white space", "\u200Bq", "\u200Bq"},
      {"only white space", " \u2003 ", ""},
      {"empty", "", ""},
      {"invalid bytes stop trimming", " \xFF ", "\xFF"},
  };
  for (const auto& c : cases) EXPECT_EQ(trim(c.input), c.expected) << c.name;
}

TEST(AsciiLower, FoldsOnlyAsciiLetters) {
  EXPECT_EQ(ascii_lower("AbC-\u00C4\u00D6"), "abc-\u00C4\u00D6");
  EXPECT_TRUE(equals_ignoring_ascii_case("Alt+Shift+P", "alt+shift+p"));
  // The two letters are a case pair in Unicode, yet they count as different because only A to Z
  // are folded.
  EXPECT_FALSE(equals_ignoring_ascii_case("\u00C4", "\u00E4"));
}

TEST(DecodeUtf8Lossy, ReplacesEachMaximalInvalidSubpart) {
  struct Case {
    const char* name;
    std::string input;
    std::string expected;
  };
  const std::string fffd = "\xEF\xBF\xBD";
  // A cut-off but so far valid sequence such as E2 82 becomes one replacement character. In ED A0
  // 80 the second byte can never follow the first, so each of the three bytes is replaced
  // separately.
  const Case cases[] = {
      {"valid text unchanged", "h\u00E9llo \U0001F600", "h\u00E9llo \U0001F600"},
      {"lone continuation", "a\x80z", "a" + fffd + "z"},
      {"truncated three-byte sequence is one replacement", "a\xE2\x82z", "a" + fffd + "z"},
      {"overlong encoding", "\xC0\xAF", fffd + fffd},
      {"surrogate", "\xED\xA0\x80", fffd + fffd + fffd},
      {"above U+10FFFF", "\xF4\x90\x80\x80", fffd + fffd + fffd + fffd},
      {"truncated at end", "ok\xF0\x9F\x98", "ok" + fffd},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(decode_utf8_lossy(c.input), c.expected) << c.name;
    EXPECT_TRUE(is_valid_utf8(decode_utf8_lossy(c.input))) << c.name;
  }
  // C3 announces a second byte that is missing.
  EXPECT_FALSE(is_valid_utf8("\xC3"));
}

}  // namespace
}  // namespace vantle
