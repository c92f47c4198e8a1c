// The preferences reader: what it accepts, the written form gives back.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_check.h"
#include "preferences/format.h"

// Parses the input, formats the result and parses that again, comparing the two parsed values and
// not the texts, so accepted input need not match the written form byte for byte.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto preferences = vantle::parse_preferences(text);
  if (!preferences) return 0;
  const auto again = vantle::parse_preferences(vantle::format_preferences(*preferences));
  FUZZ_CHECK(again && *again == *preferences, "the written form reads back the same");
  return 0;
}
