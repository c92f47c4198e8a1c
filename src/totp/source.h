// Reads a TOTP source as stored in a vault item: a bare base32 secret, an
// otpauth://totp/... address or a steam:// address.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/secret_string.h"
#include "totp/error.h"

namespace vantle::totp {

// Steam uses HMAC-SHA1 like Sha1; only the way its code is written differs.
enum class TotpAlgorithm { Sha1, Sha256, Sha512, Steam };

struct TotpParams {
  SecretString key;  // at least one byte
  TotpAlgorithm algorithm = TotpAlgorithm::Sha1;
  std::uint32_t digits = 6;   // 1 to 10
  std::uint64_t period = 30;  // seconds, at least 1
};

TotpResult<TotpParams> parse_totp_source(std::string_view text);

}  // namespace vantle::totp
