// The accelerator parser: what it accepts it reads back the same when
// written out again, and the key has an X11 name.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "host/accelerator.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto accelerator = vantle::parse_accelerator(text);
  if (!accelerator) return 0;
  FUZZ_CHECK(!vantle::x11_keysym_name(accelerator->key).empty(), "the key has an X11 name");
  std::string written;
  if (accelerator->modifiers & vantle::MODIFIER_ALT) written += "Alt+";
  if (accelerator->modifiers & vantle::MODIFIER_SHIFT) written += "Shift+";
  if (accelerator->modifiers & vantle::MODIFIER_CONTROL) written += "Control+";
  if (accelerator->modifiers & vantle::MODIFIER_SUPER) written += "Super+";
  written += accelerator->key;
  const auto again = vantle::parse_accelerator(written);
  FUZZ_CHECK(again && *again == *accelerator, "the written form reads back the same");
  return 0;
}
