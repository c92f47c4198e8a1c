// The parser of `bw list items` output: any bytes give items or a failure.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_check.h"
#include "vault/item_list_parser.h"

// Wraps the raw bytes in a SecretString, parses them as listing output and checks both outcomes:
// the fields of each accepted item, or the message of the failure.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const vantle::SecretString output(std::string_view(reinterpret_cast<const char*>(data), size));
  const auto items = vantle::parse_listing_output(output);
  if (items) {
    for (const auto& item : *items) {
      FUZZ_CHECK(!item.id.empty(), "every item has an id");
      const std::string_view type = item.item_type;
      // A type the parser does not recognise has to come out as "unknown"; passed through as it
      // stands, it would abort here.
      FUZZ_CHECK(type == "login" || type == "secure_note" || type == "card" || type == "identity" ||
                     type == "unknown",
                 "every item has a known type");
    }
  } else {
    FUZZ_CHECK(!items.error().message.empty(), "a failure says what went wrong");
  }
  return 0;
}
