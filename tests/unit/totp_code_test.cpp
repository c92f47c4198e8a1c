/*
 * Checks code generation at two levels: totp_code on parameters built by hand, and
 * current_totp_code on source text, which also reports the period and the seconds left. The time
 * is an argument in both, so no result depends on the clock. Expected codes come from the RFC
 * tables or from separate calculations, and refusals are compared by their message.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "support/totp_error_text.h"
#include "totp/code.h"

namespace vantle::totp {
namespace {

using testing::totp_error_text;

// RFC 6238 Appendix B keys: the ASCII digits repeated to the hash's length.
const std::string kSha1Key = "12345678901234567890";
// Built from kSha1Key when the program starts. Objects in one file are initialised in the order
// they are defined, so kSha1Key must stay above. The lengths are 20 + 12 = 32 bytes here and 3 *
// 20 + 4 = 64 below.
const std::string kSha256Key = kSha1Key + "123456789012";
const std::string kSha512Key = kSha1Key + kSha1Key + kSha1Key + "1234";

// Takes the raw key bytes, not base32, and goes round the source parser, so a test can ask for
// values the parser refuses, such as zero digits.
TotpParams params_of(std::string_view key, TotpAlgorithm algorithm, std::uint32_t digits,
                     std::uint64_t period = 30) {
  return TotpParams{SecretString(key), algorithm, digits, period};
}

// Gives the code or, on failure, the error text, so one string comparison covers both outcomes and
// a failed check prints the reason.
std::string code_or_error(const TotpParams& params, std::uint64_t now) {
  const auto code = totp_code(params, now);
  return code ? *code : std::string(totp_error_text(code.error()));
}

TEST(TotpCode, MatchesRfc6238Vectors) {
  struct Case {
    std::uint64_t now;
    const char* sha1;
    const char* sha256;
    const char* sha512;
  };
  // 1111111109 is the last second of step 37037036 and 1111111111 lies in the next one, so their
  // codes differ. The last time does not fit in 32 bits: cutting it down would select another
  // step.
  const Case cases[] = {
      {59, "94287082", "46119246", "90693936"},
      {1111111109, "07081804", "68084774", "25091201"},
      {1111111111, "14050471", "67062674", "99943326"},
      {1234567890, "89005924", "91819424", "93441116"},
      {2000000000, "69279037", "90698825", "38618901"},
      {20000000000, "65353130", "77737706", "47863826"},
  };
  using enum TotpAlgorithm;
  for (const auto& c : cases) {
    EXPECT_EQ(code_or_error(params_of(kSha1Key, Sha1, 8), c.now), c.sha1) << c.now;
    EXPECT_EQ(code_or_error(params_of(kSha256Key, Sha256, 8), c.now), c.sha256) << c.now;
    EXPECT_EQ(code_or_error(params_of(kSha512Key, Sha512, 8), c.now), c.sha512) << c.now;
  }
}

// With a one-second period the counter is the time itself, which makes the
// RFC 4226 Appendix D HOTP values a check of the moving factor.
TEST(TotpCode, MatchesRfc4226HotpValues) {
  const char* expected[] = {"755224", "287082", "359152", "969429", "338314",
                            "254676", "287922", "162583", "399871", "520489"};
  // The counter also indexes expected, so the bound must match the ten values listed there.
  for (std::uint64_t counter = 0; counter < 10; ++counter) {
    EXPECT_EQ(code_or_error(params_of(kSha1Key, TotpAlgorithm::Sha1, 6, 1), counter),
              expected[counter])
        << counter;
  }
}

// Expected values computed independently with Python's hmac module:
//   mac = hmac.new(key, struct.pack(">Q", now // 30), digest).digest()
//   o = mac[-1] & 15; v = struct.unpack(">I", mac[o:o+4])[0] & 0x7fffffff
// then "%010d" % v, or v % 10**digits zero-filled.
TEST(TotpCode, WritesDigitsOutsideTheRfcTables) {
  // HMAC first hashes a key longer than the hash's block, which is 64 bytes for SHA-1 and 128 for
  // SHA-512; 100 and 200 bytes take that path. push_back keeps the zero byte at the front, which a
  // C string would lose.
  std::string long_sha1_key;
  for (int i = 0; i < 100; ++i) long_sha1_key.push_back(static_cast<char>(i));
  std::string long_sha512_key;
  for (int i = 0; i < 200; ++i) long_sha512_key.push_back(static_cast<char>(i));

  struct Case {
    const char* name;
    TotpParams params;
    const char* code;
  };
  using enum TotpAlgorithm;
  // The truncated value has 31 bits, at most 2147483647, so ten digits show all of it. At time 59
  // the SHA-1 value is 1094287082, and one digit leaves its last, 2. The SHA-512 value has nine
  // digits and gets a zero in front.
  const Case cases[] = {
      {"ten digits keep the whole value", params_of(kSha1Key, Sha1, 10), "1094287082"},
      {"ten digits zero-filled", params_of(kSha512Key, Sha512, 10), "0490693936"},
      {"six-digit SHA-256", params_of(kSha256Key, Sha256, 6), "119246"},
      {"one digit", params_of(kSha1Key, Sha1, 1), "2"},
      {"SHA-1 key longer than its block (bytes 0..99)", params_of(long_sha1_key, Sha1, 6),
       "695482"},
      {"SHA-512 key longer than its block (bytes 0..199)", params_of(long_sha512_key, Sha512, 8),
       "87518001"},
  };
  for (const auto& c : cases) EXPECT_EQ(code_or_error(c.params, 59), c.code) << c.name;
}

// Expected values computed independently with Python: the HMAC-SHA1 value
// truncated as above, then `s += ALPHABET[v % 26]; v //= 26` per character.
TEST(TotpCode, WritesSteamCodesInItsAlphabet) {
  struct Case {
    const char* name;
    std::string source;
    std::uint64_t now;
    const char* code;
  };
  // Characters are written from the lowest remainder up, so seven digits only extend the
  // five-character code: 2KM2P becomes 2KM2PT7. For the RFC key the value is 1094287082: remainder
  // 18 by 26 gives P, then the quotient 42087964 leaves 22, which gives V.
  const Case cases[] = {
      {"steam host form", "steam://JBFHX9CSUMMI2IFV", 1700000000, "2KM2P"},
      {"steam path form", "steam:JBFHX9CSUMMI2IFV", 1700000000, "2KM2P"},
      {"steam path form with slashes", "steam:///JBFHX9CSUMMI2IFV/", 1700000000, "2KM2P"},
      {"otpauth with algorithm steam and seven digits",
       "otpauth://totp/x?secret=JBFHX9CSUMMI2IFV&algorithm=steam&digits=7", 1700000000, "2KM2PT7"},
      {"RFC key", "steam://GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ", 59, "PV9M4"},
  };
  for (const auto& c : cases) {
    const auto code = current_totp_code(c.source, c.now);
    ASSERT_TRUE(code.has_value()) << c.name;
    EXPECT_EQ(code->code, c.code) << c.name;
  }
  // Walks through 100 consecutive steps. The size is checked first because an empty code would
  // pass the alphabet check.
  for (std::uint64_t now = 0; now < 3000; now += 30) {
    const auto code = current_totp_code("steam://GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ", now);
    ASSERT_TRUE(code.has_value());
    ASSERT_EQ(code->code.size(), 5u);
    EXPECT_EQ(code->code.find_first_not_of(STEAM_ALPHABET), std::string::npos) << code->code;
  }
}

TEST(TotpCode, ReportsCodePeriodAndSecondsLeft) {
  struct Case {
    const char* name;
    std::string source;
    std::uint64_t now;
    const char* code;
    std::uint64_t period;
    std::uint64_t expires_in;
  };
  const std::string secret = "GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ";
  // Time 59 is in step 1 with one second left, 30 - 59 % 30. Period 60 at time 90 is also step 1,
  // hence the same code, with 60 - 30 = 30 seconds left. The SHA-256 row can append to the secret
  // because its 32 characters make exactly 20 bytes, with no bits left over.
  const Case cases[] = {
      {"last second of a step", secret, 59, "287082", 30, 1},
      {"leading zero kept", secret, 1111111109, "081804", 30, 1},
      {"first second of the same step", secret, 30, "287082", 30, 30},
      {"middle of the step", secret, 45, "287082", 30, 15},
      {"next step", secret, 60, "359152", 30, 30},
      {"time zero", secret, 0, "755224", 30, 30},
      {"lower case, grouped, padded", "gezd gnbv gy3t qojq gezd gnbv gy3t qojq==", 59, "287082", 30,
       1},
      {"otpauth SHA-256 eight digits",
       "otpauth://totp/x?secret=" + secret + "GEZDGNBVGY3TQOJQGEZA&algorithm=SHA256&digits=8", 59,
       "46119246", 30, 1},
      {"period 60 at time 90", "otpauth://totp/x?secret=" + secret + "&period=60", 90, "287082", 60,
       30},
  };
  for (const auto& c : cases) {
    const auto code = current_totp_code(c.source, c.now);
    ASSERT_TRUE(code.has_value()) << c.name << ": " << totp_error_text(code.error());
    EXPECT_EQ(code->code, c.code) << c.name;
    EXPECT_EQ(code->period_sec, c.period) << c.name;
    EXPECT_EQ(code->expires_in_sec, c.expires_in) << c.name;
  }
}

TEST(TotpCode, SecondsLeftRunFromPeriodDownToOne) {
  struct Case {
    std::uint64_t period;
    std::uint64_t now;
    std::uint64_t left;
  };
  // A new step starts with the full period, never with 0. The last two rows would wrap around if
  // the period were added to the time; UINT64_MAX % 7 is 1, so 6 seconds are left.
  const Case cases[] = {
      {30, 0, 30},
      {30, 1, 29},
      {30, 29, 1},
      {30, 30, 30},
      {1, 12345, 1},
      {60, 90, 30},
      {UINT64_MAX, 5, UINT64_MAX - 5},
      {7, UINT64_MAX, 7 - UINT64_MAX % 7},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(seconds_left(c.period, c.now), c.left) << c.period << " " << c.now;
  }
}

// totp_code checks its parameters itself and does not rely on the parser. The digit limit holds
// for Steam codes too, and a period of 0 could not divide the time.
TEST(TotpCode, RefusesParametersNoSourceCanGive) {
  using enum TotpAlgorithm;
  EXPECT_EQ(code_or_error(params_of(kSha1Key, Sha1, 0), 59),
            "TOTP digits must be between 1 and 10");
  EXPECT_EQ(code_or_error(params_of(kSha1Key, Steam, 11), 59),
            "TOTP digits must be between 1 and 10");
  EXPECT_EQ(code_or_error(params_of(kSha1Key, Sha1, 6, 0), 59),
            "TOTP period must be greater than 0");
  EXPECT_EQ(code_or_error(params_of("", Sha1, 6), 59), "TOTP secret cannot be empty");
}

// Both the URI error and the base32 error must come through current_totp_code unchanged.
TEST(TotpCode, PassesOnTheSourceError) {
  const auto code = current_totp_code("otpauth://hotp/x?secret=GEZDGNBV", 59);
  ASSERT_FALSE(code.has_value());
  EXPECT_EQ(totp_error_text(code.error()), "otpauth URI host must be totp");
  const auto single = current_totp_code("A", 59);
  ASSERT_FALSE(single.has_value());
  EXPECT_EQ(totp_error_text(single.error()), "TOTP secret is not valid base32");
}

}  // namespace
}  // namespace vantle::totp
