// The TOTP source parser (bare base32 secrets and otpauth:// addresses).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_check.h"
#include "totp/source.h"

// Parses the input as a TOTP source and checks the parameters of an accepted one; a rejected input
// simply passes.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto params = vantle::totp::parse_totp_source(text);
  if (!params) return 0;
  FUZZ_CHECK(!params->key.empty(), "a parsed source has a key");
  FUZZ_CHECK(params->digits >= 1 && params->digits <= 10, "1 to 10 digits");
  // TOTP divides the time by the period, so zero must not get through.
  FUZZ_CHECK(params->period >= 1, "a period of at least a second");
  return 0;
}
