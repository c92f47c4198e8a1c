// The JSON event reader against nlohmann's parser: both accept the same
// texts, and an accepted text gives the same document.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/json.h"
#include "core/json_document.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto ours = vantle::parse_json_document(text);
  // Where nlohmann departs from JSON: it skips a byte order mark and ends the
  // text at a zero byte. Those texts are only read by ours.
  if (text.starts_with("\xEF\xBB\xBF") || text.find('\0') != std::string_view::npos) return 0;
  const vantle::Json theirs = vantle::Json::parse(text, nullptr, /*allow_exceptions=*/false);
  FUZZ_CHECK(ours.has_value() == !theirs.is_discarded(), "both readers accept the same texts");
  if (ours) FUZZ_CHECK(*ours == theirs, "both readers give the same document");
  return 0;
}
