// Generates TOTP codes (RFC 6238 over RFC 4226 HOTP) and Steam Guard codes.
// Pure: the same parameters and time always give the same code.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "totp/error.h"
#include "totp/source.h"

namespace vantle::totp {

// Steam Guard code characters, index 0 first.
inline constexpr std::string_view STEAM_ALPHABET = "23456789BCDFGHJKMNPQRTVWXY";

// The code of the time step holding `now` (Unix seconds). Fails only for
// parameters that parse_totp_source never returns (digits outside 1 to 10,
// period 0, empty key) and when libcrypto cannot compute the HMAC.
TotpResult<std::string> totp_code(const TotpParams& params, std::uint64_t now);

// Seconds until the time step holding `now` ends: 1 to `period` (period > 0).
std::uint64_t seconds_left(std::uint64_t period, std::uint64_t now);

// What the code listing shows for one source at one instant.
struct TotpCodeNow {
  std::string code;
  std::uint64_t period_sec;
  std::uint64_t expires_in_sec;
};

// Parses `source` and generates its code at `now` (Unix seconds).
TotpResult<TotpCodeNow> current_totp_code(std::string_view source, std::uint64_t now);

}  // namespace vantle::totp
