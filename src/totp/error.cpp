/*
 * Maps each reason for a missing code to one fixed English text.
 */
#include "totp/error.h"

namespace vantle::totp {

// The views point at string literals, so they stay valid for the whole run and need no copy.
std::string_view totp_error_text(TotpError error) {
  // Without a default label a compiler can warn when a new enumerator has no case.
  switch (error) {
    case TotpError::EmptySource:
      return "Empty TOTP secret";
    case TotpError::UnsupportedScheme:
      return "Unsupported TOTP URI scheme";
    case TotpError::MissingHost:
      return "otpauth URI missing host";
    case TotpError::HostNotTotp:
      return "otpauth URI host must be totp";
    case TotpError::MissingSecretParameter:
      return "otpauth URI missing secret parameter";
    case TotpError::UnsupportedAlgorithm:
      return "Unsupported TOTP algorithm";
    case TotpError::DigitsNotInteger:
      return "TOTP digits must be a valid integer";
    case TotpError::DigitsOutOfRange:
      return "TOTP digits must be between 1 and 10";
    case TotpError::PeriodNotInteger:
      return "TOTP period must be a valid integer";
    case TotpError::PeriodZero:
      return "TOTP period must be greater than 0";
    case TotpError::SteamMissingSecret:
      return "steam URI missing secret";
    case TotpError::SecretEmpty:
      return "TOTP secret cannot be empty";
    case TotpError::SecretNotBase32:
      return "TOTP secret is not valid base32";
    case TotpError::HmacFailed:
      return "TOTP code could not be computed";
  }
  // Reached only by a value outside the enumerators, which a cast can produce; it shares the text
  // of HmacFailed.
  return "TOTP code could not be computed";
}

}  // namespace vantle::totp
