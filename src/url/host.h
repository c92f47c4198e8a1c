// The host parser of the WHATWG URL Standard: IPv6 addresses in brackets,
// opaque hosts of non-special schemes, and domains and IPv4 addresses of
// special schemes. Returns the serialized host, or nullopt on failure.
//
// Domains go through the Standard's fast path (ASCII lower-casing) only; full
// UTS #46 mapping of non-ASCII labels is not done. TOTP sources use the
// non-special schemes otpauth and steam, so this only decides whether some
// other address fails as a bare secret or as an unsupported scheme.
#pragma once

#include <optional>

#include "core/secret_string.h"

namespace vantle {

std::optional<SecretString> parse_host(SecretCodePoints::View input, bool is_opaque);

}  // namespace vantle
