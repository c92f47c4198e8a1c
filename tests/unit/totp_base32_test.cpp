/*
 * Runs decode_base32_secret through two tables: spellings that must give exact bytes, and texts
 * that must be refused with an exact message. Both loops check whether a key came back before they
 * read the key or the error, and they name the row when a check fails. Errors are compared as
 * text, through totp_error_text.
 */
#include <gtest/gtest.h>

#include <string>

#include "support/totp_error_text.h"
#include "totp/base32.h"

namespace vantle::totp {
namespace {

using testing::totp_error_text;

using namespace std::string_literals;

// base32 of the RFC 6238 SHA-1 key, the ASCII text "12345678901234567890".
constexpr const char* kRfcSecret = "GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ";

TEST(TotpBase32, DecodesLenientSpellings) {
  struct Case {
    const char* name;
    std::string text;
    // A std::string, built with the s suffix in the last row, because those bytes begin with zero
    // and a C string would end there.
    std::string bytes;
  };
  // Each character carries five bits. "MF" is 01100 00101: the first eight bits are 0x61, "a", and
  // the last two are dropped; "ME" differs only in those two. "MZXW6" has 25 bits, so three bytes
  // and one spare bit.
  const Case cases[] = {
      {"upper case", kRfcSecret, "12345678901234567890"},
      {"lower case", "gezdgnbvgy3tqojqgezdgnbvgy3tqojq", "12345678901234567890"},
      {"groups of four", "GEZD GNBV GY3T QOJQ GEZD GNBV GY3T QOJQ", "12345678901234567890"},
      {"Unicode white space anywhere", "\u3000GEZD\tGNBV\nGY3T\u00A0QOJQ\u2028GEZDGNBVGY3TQOJQ ",
       "12345678901234567890"},
      {"trailing padding", "MZXW6===", "foo"},
      {"padding anywhere", "M=ZX=W6", "foo"},
      {"length not a multiple of eight", "MZXW6", "foo"},
      {"leftover bits dropped whatever their value", "MF", "a"},
      {"two characters make one byte", "ME", "a"},
      {"all values of the alphabet", "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567",
       "\x00\x44\x32\x14\xC7\x42\x54\xB6\x35\xCF\x84\x65\x3A\x56\xD7\xC6\x75\xBE\x77\xDF"s},
  };
  for (const auto& c : cases) {
    const auto key = decode_base32_secret(c.text);
    ASSERT_TRUE(key.has_value()) << c.name;
    EXPECT_EQ(key->view(), std::string_view(c.bytes.data(), c.bytes.size())) << c.name;
  }
}

TEST(TotpBase32, RejectsWithTheRightText) {
  struct Case {
    const char* name;
    std::string text;
    const char* error;
  };
  // Padding is not white space, so "====" is invalid base32 and not an empty secret. "A" holds
  // five bits, too few for a byte. One bad character fails the whole text, even after 32 good
  // ones.
  const Case cases[] = {
      {"empty", "", "TOTP secret cannot be empty"},
      {"only white space", " \t\u3000\u00A0\n", "TOTP secret cannot be empty"},
      {"one character gives no byte", "A", "TOTP secret is not valid base32"},
      {"only padding", "====", "TOTP secret is not valid base32"},
      {"padding and one character", "A=======", "TOTP secret is not valid base32"},
      {"digit outside the alphabet", "GEZ1", "TOTP secret is not valid base32"},
      {"eight is not base32", "GEZ8", "TOTP secret is not valid base32"},
      {"dash", "GEZD-GNBV", "TOTP secret is not valid base32"},
      {"colon", "otpauth:GEZD", "TOTP secret is not valid base32"},
      {"non-ASCII letter", "GEZD\u00C9", "TOTP secret is not valid base32"},
      {"zero width space is not white space", "GEZD\u200BGNBV", "TOTP secret is not valid base32"},
      {"invalid UTF-8", "GEZD\xFF", "TOTP secret is not valid base32"},
      {"bad character after a valid prefix", std::string(kRfcSecret) + "!",
       "TOTP secret is not valid base32"},
  };
  for (const auto& c : cases) {
    const auto key = decode_base32_secret(c.text);
    ASSERT_FALSE(key.has_value()) << c.name;
    EXPECT_EQ(totp_error_text(key.error()), c.error) << c.name;
  }
}

}  // namespace
}  // namespace vantle::totp
