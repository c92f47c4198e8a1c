// A strict reader of one JSON text (UTF-8 only, no comments, nothing but
// white space after the value) that reports what it reads as events instead
// of building a document.
//
// It exists for texts that hold secrets, such as the output of `bw list
// items` (the whole decrypted vault) or a page's message: a string without escapes is handed over
// as a view into the input, and a string with escapes is decoded into one buffer that is wiped when
// the next string needs it and when reading ends. Reading therefore leaves no copy of any text
// behind, not even in memory that growing buffers released.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vantle {

class JsonEvents {
 public:
  virtual ~JsonEvents() = default;

  virtual void start_object() = 0;
  virtual void end_object() = 0;
  virtual void start_array() = 0;
  virtual void end_array() = 0;
  // A member's name; the value follows as the next event.
  virtual void key(std::string_view name) = 0;
  // Valid only during the call.
  virtual void string(std::string_view text) = 0;
  // An integer without sign, fraction or exponent that fits 64 bits.
  virtual void non_negative_integer(std::uint64_t value) = 0;
  // null, true, false and every other number, for readers that need no
  // more; the three below report those values themselves and fall back to it.
  virtual void other_scalar() = 0;
  virtual void null_value() { other_scalar(); }
  virtual void boolean(bool) { other_scalar(); }
  // A number that is not a non-negative 64-bit integer, as written (it is
  // within a double's range).
  virtual void number(std::string_view) { other_scalar(); }
};

// Reads `text` from start to end. A fault ends reading at once; its
// description says what was wrong and at which byte, never what was there.
std::optional<std::string> read_json(std::string_view text, JsonEvents& events);

}  // namespace vantle
