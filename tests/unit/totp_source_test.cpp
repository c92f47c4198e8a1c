/*
 * Checks parse_totp_source, which turns a bare base32 secret, an otpauth URI or a steam URI into a
 * key, an algorithm, a digit count and a period. The sources in the first table lead to the same
 * key, so a row shows only how its spelling or parameters change the other three values. The
 * second table pairs broken sources with the message expected, and some rows break two rules to
 * fix which one is reported.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "support/totp_error_text.h"
#include "totp/source.h"

namespace vantle::totp {
namespace {

using testing::totp_error_text;

// The RFC 6238 SHA-1 key "12345678901234567890" and its base32 form.
constexpr const char* kKey = "12345678901234567890";
// A std::string so that the tables can join it to literals with +. Its 32 characters make exactly
// 20 bytes, so the plain form needs no padding.
const std::string kSecret = "GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ";

// Without parameters the result is SHA-1, 6 digits and 30 seconds. Choosing the steam algorithm
// changes the default to 5 digits, but an explicit digits value still wins. The steam URI forms
// stay at 5 and 30 whatever their query says.
TEST(TotpSource, ReadsParametersAndDefaults) {
  struct Case {
    const char* name;
    std::string source;
    TotpAlgorithm algorithm;
    std::uint32_t digits;
    // 64 bits wide, since a source may give a period up to UINT64_MAX.
    std::uint64_t period;
  };
  using enum TotpAlgorithm;
  // In a query both "+" and "%20" mean a blank, and blanks around a value are trimmed: "+sha1%20"
  // reads as sha1 and "+7" as 7. A real plus sign must be written "%2B", and one in front of the
  // number is accepted. "08" is decimal 8. When a name is repeated the last pair counts, so
  // "secret=AAAA" gives way to the real secret and digits ends as 8. Blanks inside the secret are
  // left for the base32 decoder to skip.
  const Case cases[] = {
      {"bare secret", kSecret, Sha1, 6, 30},
      {"bare secret in lower case with blanks and padding",
       "gezd gnbv gy3t qojq gezd gnbv gy3t qojq====", Sha1, 6, 30},
      {"bare secret inside Unicode white space", "\u00A0\n " + kSecret + " \u3000", Sha1, 6, 30},
      {"otpauth with label and issuer",
       "otpauth://totp/ACME:alice@example.com?secret=" + kSecret + "&issuer=ACME", Sha1, 6, 30},
      {"otpauth without label", "otpauth://totp?secret=" + kSecret, Sha1, 6, 30},
      {"all parameters",
       "otpauth://totp/x?secret=" + kSecret + "&algorithm=SHA256&digits=8&period=60", Sha256, 8,
       60},
      {"capital names and scheme", "OTPAUTH://TOTP/x?SECRET=" + kSecret + "&ALGORITHM=sha512",
       Sha512, 6, 30},
      {"steam algorithm defaults to five digits",
       "otpauth://totp/x?secret=" + kSecret + "&algorithm=STEAM", Steam, 5, 30},
      {"steam algorithm with digits and period",
       "otpauth://totp/x?algorithm=steam&digits=7"
       "&period=45&secret=" +
           kSecret,
       Steam, 7, 45},
      {"algorithm trimmed", "otpauth://totp/x?secret=" + kSecret + "&algorithm=+sha1%20", Sha1, 6,
       30},
      {"digits with a plus sign", "otpauth://totp/x?secret=" + kSecret + "&digits=%2B6", Sha1, 6,
       30},
      {"digits with a plus read as a blank", "otpauth://totp/x?secret=" + kSecret + "&digits=+7",
       Sha1, 7, 30},
      {"digits with a leading zero", "otpauth://totp/x?secret=" + kSecret + "&digits=08", Sha1, 8,
       30},
      {"ten digits", "otpauth://totp/x?secret=" + kSecret + "&digits=10", Sha1, 10, 30},
      {"one digit", "otpauth://totp/x?secret=" + kSecret + "&digits=1", Sha1, 1, 30},
      {"largest period", "otpauth://totp/x?secret=" + kSecret + "&period=18446744073709551615",
       Sha1, 6, UINT64_MAX},
      {"last pair wins", "otpauth://totp/x?digits=7&secret=AAAA&secret=" + kSecret + "&digits=8",
       Sha1, 8, 30},
      {"unknown parameters ignored",
       "otpauth://totp/x?secret=" + kSecret + "&counter=x&image=y&foo", Sha1, 6, 30},
      {"userinfo, port and fragment ignored", "otpauth://me:pw@totp:99/x?secret=" + kSecret + "#z",
       Sha1, 6, 30},
      {"escaped blanks inside the secret",
       "otpauth://totp/x?secret=GEZD+GNBV%20GY3T%09QOJQ"
       "GEZDGNBVGY3TQOJQ",
       Sha1, 6, 30},
      {"steam host form", "steam://" + kSecret, Steam, 5, 30},
      {"steam path form", "steam:" + kSecret, Steam, 5, 30},
      {"steam path with slashes", "steam:///" + kSecret + "/", Steam, 5, 30},
      {"steam parameters ignored", "steam://" + kSecret + "?digits=8&period=60&algorithm=SHA256",
       Steam, 5, 30},
  };
  for (const auto& c : cases) {
    const auto params = parse_totp_source(c.source);
    // The message after << is evaluated only when the check fails, so error() is not called on a
    // result that holds a value.
    ASSERT_TRUE(params.has_value()) << c.name << ": " << totp_error_text(params.error());
    // kKey can be a plain C string here because the key has no zero byte.
    EXPECT_EQ(params->key.view(), kKey) << c.name;
    EXPECT_EQ(params->algorithm, c.algorithm) << c.name;
    EXPECT_EQ(params->digits, c.digits) << c.name;
    EXPECT_EQ(params->period, c.period) << c.name;
  }
}

// The order of the checks is part of what is tested, since a source with two mistakes reports one.
// Digits are checked before the period, even when the period is written first, and the algorithm
// and the period are both checked before the secret is decoded. A change in that order changes the
// message the user sees.
TEST(TotpSource, FailsWithTheFirstBrokenRule) {
  struct Case {
    const char* name;
    std::string source;
    // The wording tells two empty cases apart: "Empty TOTP secret" is for a source that is blank
    // as a whole, "TOTP secret cannot be empty" for a URI whose secret parameter is blank.
    const char* error;
  };
  // A scheme must begin with a letter, so "GEZD:GNBV" is an unsupported URI while "1EZD:GNBV" is a
  // bare secret that fails on its colon. Numbers that do not fit their type are not valid
  // integers, those that fit are then checked for range: digits=4294967295 is out of range,
  // 4294967296 is no integer. Blanks are trimmed only at the ends, so "6+6", read as "6 6", fails.
  // A steam secret is not unescaped, which leaves the "%" of "%20" to be refused by the decoder.
  const Case cases[] = {
      {"empty", "", "Empty TOTP secret"},
      {"blank", " \t\u3000\n", "Empty TOTP secret"},
      {"http address", "https://example.com/?secret=" + kSecret, "Unsupported TOTP URI scheme"},
      {"migration export", "otpauth-migration://offline?data=CjEKCkhl",
       "Unsupported TOTP URI scheme"},
      {"letters before a colon read as a scheme", "GEZD:GNBV", "Unsupported TOTP URI scheme"},
      {"address that does not parse is a bare secret", "http://exa mple.com/",
       "TOTP secret is not valid base32"},
      {"digit before a colon is no scheme", "1EZD:GNBV", "TOTP secret is not valid base32"},
      {"otpauth without slashes has no host", "otpauth:totp?secret=" + kSecret,
       "otpauth URI missing host"},
      {"otpauth with an empty host", "otpauth:///totp?secret=" + kSecret,
       "otpauth URI missing host"},
      {"hotp", "otpauth://hotp/x?secret=" + kSecret + "&counter=1",
       "otpauth URI host must be totp"},
      {"host that only starts with totp", "otpauth://totpx/x?secret=" + kSecret,
       "otpauth URI host must be totp"},
      {"no query", "otpauth://totp/x", "otpauth URI missing secret parameter"},
      {"no secret parameter", "otpauth://totp/x?issuer=ACME&secrets=" + kSecret,
       "otpauth URI missing secret parameter"},
      {"secret only in the fragment", "otpauth://totp/x#secret=" + kSecret,
       "otpauth URI missing secret parameter"},
      {"blank algorithm", "otpauth://totp/x?secret=" + kSecret + "&algorithm=+",
       "Unsupported TOTP algorithm"},
      {"algorithm with a dash", "otpauth://totp/x?secret=" + kSecret + "&algorithm=SHA-256",
       "Unsupported TOTP algorithm"},
      {"unknown algorithm", "otpauth://totp/x?secret=" + kSecret + "&algorithm=MD5",
       "Unsupported TOTP algorithm"},
      {"algorithm checked before the secret", "otpauth://totp/x?secret=1&algorithm=MD5",
       "Unsupported TOTP algorithm"},
      {"digits 0", "otpauth://totp/x?secret=" + kSecret + "&digits=0",
       "TOTP digits must be between 1 and 10"},
      {"digits 11", "otpauth://totp/x?secret=" + kSecret + "&digits=11",
       "TOTP digits must be between 1 and 10"},
      {"digits at the 32-bit limit", "otpauth://totp/x?secret=" + kSecret + "&digits=4294967295",
       "TOTP digits must be between 1 and 10"},
      {"digits beyond 32 bits", "otpauth://totp/x?secret=" + kSecret + "&digits=4294967296",
       "TOTP digits must be a valid integer"},
      {"digits 6.0", "otpauth://totp/x?secret=" + kSecret + "&digits=6.0",
       "TOTP digits must be a valid integer"},
      {"digits six", "otpauth://totp/x?secret=" + kSecret + "&digits=six",
       "TOTP digits must be a valid integer"},
      {"negative digits", "otpauth://totp/x?secret=" + kSecret + "&digits=-6",
       "TOTP digits must be a valid integer"},
      {"sign alone", "otpauth://totp/x?secret=" + kSecret + "&digits=%2B",
       "TOTP digits must be a valid integer"},
      {"two signs", "otpauth://totp/x?secret=" + kSecret + "&digits=%2B%2B6",
       "TOTP digits must be a valid integer"},
      {"empty digits",
       "otpauth://totp/x?secret=" + kSecret + "&digits=", "TOTP digits must be a valid integer"},
      {"blank inside digits", "otpauth://totp/x?secret=" + kSecret + "&digits=6+6",
       "TOTP digits must be a valid integer"},
      {"digits checked before period", "otpauth://totp/x?secret=" + kSecret + "&period=0&digits=0",
       "TOTP digits must be between 1 and 10"},
      {"period 0", "otpauth://totp/x?secret=" + kSecret + "&period=0",
       "TOTP period must be greater than 0"},
      {"period beyond 64 bits",
       "otpauth://totp/x?secret=" + kSecret + "&period=18446744073709551616",
       "TOTP period must be a valid integer"},
      {"fractional period", "otpauth://totp/x?secret=" + kSecret + "&period=1.5",
       "TOTP period must be a valid integer"},
      {"negative period", "otpauth://totp/x?secret=" + kSecret + "&period=-30",
       "TOTP period must be a valid integer"},
      {"period checked before the secret", "otpauth://totp/x?secret=!&period=x",
       "TOTP period must be a valid integer"},
      {"empty secret", "otpauth://totp/x?secret=", "TOTP secret cannot be empty"},
      {"blank secret", "otpauth://totp/x?secret=+%20+", "TOTP secret cannot be empty"},
      {"secret of one character", "otpauth://totp/x?secret=A", "TOTP secret is not valid base32"},
      {"secret of padding", "otpauth://totp/x?secret=%3D%3D", "TOTP secret is not valid base32"},
      {"secret outside the alphabet", "otpauth://totp/x?secret=GEZ1GNBV",
       "TOTP secret is not valid base32"},
      {"bare secret of one character", "A", "TOTP secret is not valid base32"},
      {"steam with nothing", "steam://", "steam URI missing secret"},
      {"steam without slashes and nothing", "steam:", "steam URI missing secret"},
      {"steam with slashes only", "steam:////", "steam URI missing secret"},
      {"steam with a one-character secret", "steam://A", "TOTP secret is not valid base32"},
      {"steam secret still escaped", "steam:GEZD%20GNBV", "TOTP secret is not valid base32"},
  };
  for (const auto& c : cases) {
    const auto params = parse_totp_source(c.source);
    // Stops the test on an unexpected success, because the next line reads error(), which needs a
    // failed result.
    ASSERT_FALSE(params.has_value()) << c.name;
    EXPECT_EQ(totp_error_text(params.error()), c.error) << c.name;
  }
}

}  // namespace
}  // namespace vantle::totp
