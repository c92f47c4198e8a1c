// Decoding of base32 TOTP secrets (RFC 4648 alphabet), lenient the way
// authenticator apps are: any case, white space and "=" anywhere, and any
// length, with leftover bits dropped.
#pragma once

#include <string_view>

#include "core/secret_string.h"
#include "totp/error.h"

namespace vantle::totp {

// The decoded key, at least one byte; SecretEmpty when `text` holds only
// white space, SecretNotBase32 for a character outside the alphabet or a
// text too short to give a byte.
TotpResult<SecretString> decode_base32_secret(std::string_view text);

}  // namespace vantle::totp
