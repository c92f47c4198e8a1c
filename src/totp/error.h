// Why a TOTP source yields no code. No text names any part of the source.
#pragma once

#include <expected>
#include <string_view>

namespace vantle::totp {

enum class TotpError {
  EmptySource,
  UnsupportedScheme,
  MissingHost,
  HostNotTotp,
  MissingSecretParameter,
  UnsupportedAlgorithm,
  DigitsNotInteger,
  DigitsOutOfRange,
  PeriodNotInteger,
  PeriodZero,
  SteamMissingSecret,
  SecretEmpty,
  SecretNotBase32,
  // libcrypto could not compute the HMAC; not expected outside memory exhaustion.
  HmacFailed,
};

template <class T>
using TotpResult = std::expected<T, TotpError>;

// The user-facing English text of `error`.
std::string_view totp_error_text(TotpError error);

}  // namespace vantle::totp
