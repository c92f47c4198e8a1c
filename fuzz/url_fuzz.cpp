// The URL parser, with no base: a parsed address has a lower-case scheme and
// a host exactly when its path is not opaque or it has one.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_check.h"
#include "url/url.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto url = vantle::parse_url(text);
  if (!url) return 0;
  FUZZ_CHECK(!url->scheme.empty(), "a parsed address has a scheme");
  for (char c : url->scheme.view()) FUZZ_CHECK(!(c >= 'A' && c <= 'Z'), "the scheme is lower case");
  if (vantle::is_special_scheme(url->scheme.view())) {
    FUZZ_CHECK(url->host.has_value(), "a special address has a host");
    FUZZ_CHECK(!url->has_opaque_path, "a special address has no opaque path");
  }
  return 0;
}
