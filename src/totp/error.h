// Why a TOTP source yields no code.
#pragma once

#include <expected>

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

}  // namespace vantle::totp
