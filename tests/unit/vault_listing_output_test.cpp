// parse_listing_output reads bw's raw bytes as parse_item_list reads their
// lossy UTF-8 decoding, whether or not the bytes are well-formed.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "core/secret_string.h"
#include "core/text.h"
#include "vault/item_list_parser.h"

namespace vantle {
namespace {

// Items as "name/password" lines, or the error message.
std::string described(const Result<std::vector<ListedItem>>& parsed) {
  if (!parsed) {
    return "error: " + std::string(error_kind_text(parsed.error().kind)) + ": " +
           parsed.error().message;
  }
  std::string out;
  for (const auto& item : parsed.value()) {
    out += item.name + "/" + (item.password ? std::string(item.password->view()) : "-") + "\n";
  }
  return out;
}

constexpr std::string_view kInvalid =
    "error: invalid_output: bw list items returned invalid JSON: ";

TEST(VaultListingOutput, ReadsRawBytesAsTheirLossyDecoding) {
  struct Case {
    std::string_view name;
    std::string_view output;
    std::string_view expected;  // the description, or the start of an error's
  };
  const Case cases[] = {
      {"well-formed non-ASCII",
       "[{\"id\":\"a\",\"name\":\"Caf\xC3\xA9\",\"login\":{\"password\":\"p\xE2\x82\xAC\"}}]",
       "Caf\xC3\xA9/p\xE2\x82\xAC\n"},
      {"Latin-1 byte in a name", "[{\"id\":\"a\",\"name\":\"Caf\xE9\"}]", "Caf\xEF\xBF\xBD/-\n"},
      {"truncated sequence in a password",
       "[{\"id\":\"a\",\"name\":\"x\",\"login\":{\"password\":\"ab\xE2\x82\"}}]",
       "x/ab\xEF\xBF\xBD\n"},
      {"surrogate half and overlong form", "[{\"id\":\"a\",\"name\":\"\xED\xA0\x80|\xC0\xAF\"}]",
       "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD|\xEF\xBF\xBD\xEF\xBF\xBD/-\n"},
      {"invalid byte after the array", "[]\xFF", kInvalid},
      {"not JSON", "You are not logged in.", kInvalid},
      {"empty", "", "error: invalid_output: bw list items returned empty output"},
  };
  for (const Case& c : cases) {
    std::string decoded = decode_utf8_lossy(c.output);
    const std::string via_decoding = described(parse_item_list(SecretString(decoded)));
    const std::string direct = described(parse_listing_output(SecretString(c.output)));
    EXPECT_EQ(direct, via_decoding) << c.name;
    EXPECT_TRUE(direct.starts_with(c.expected)) << c.name << ": " << direct;
  }
}

}  // namespace
}  // namespace vantle
