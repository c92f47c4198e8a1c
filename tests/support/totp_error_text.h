// Names each reason a TOTP source yields no code, in words, so a failing
// test says which one it got.
#pragma once

#include <string_view>

#include "totp/error.h"

namespace vantle::testing {

// The views point at string literals, so they stay valid for the whole program. The switch has no
// default, which lets a compiler that warns about unhandled enumerators point out a reason added
// later without a text.
inline std::string_view totp_error_text(totp::TotpError error) {
  switch (error) {
    case totp::TotpError::EmptySource:
      return "Empty TOTP secret";
    case totp::TotpError::UnsupportedScheme:
      return "Unsupported TOTP URI scheme";
    case totp::TotpError::MissingHost:
      return "otpauth URI missing host";
    case totp::TotpError::HostNotTotp:
      return "otpauth URI host must be totp";
    case totp::TotpError::MissingSecretParameter:
      return "otpauth URI missing secret parameter";
    case totp::TotpError::UnsupportedAlgorithm:
      return "Unsupported TOTP algorithm";
    case totp::TotpError::DigitsNotInteger:
      return "TOTP digits must be a valid integer";
    case totp::TotpError::DigitsOutOfRange:
      return "TOTP digits must be between 1 and 10";
    case totp::TotpError::PeriodNotInteger:
      return "TOTP period must be a valid integer";
    case totp::TotpError::PeriodZero:
      return "TOTP period must be greater than 0";
    case totp::TotpError::SteamMissingSecret:
      return "steam URI missing secret";
    case totp::TotpError::SecretEmpty:
      return "TOTP secret cannot be empty";
    case totp::TotpError::SecretNotBase32:
      return "TOTP secret is not valid base32";
    case totp::TotpError::HmacFailed:
      return "TOTP code could not be computed";
  }
  // Reached only by a value that matches no case, such as a cast integer; without it control would
  // run off the end of a function that must return. The text is that of HmacFailed, so the words
  // alone do not tell the two apart.
  return "TOTP code could not be computed";
}

}  // namespace vantle::testing
