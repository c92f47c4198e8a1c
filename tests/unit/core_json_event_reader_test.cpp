/*
 * Runs read_json with a handler that records each event as text, so a whole parse can be compared
 * with one expected string. Well-formed input must give the exact order of events, and malformed
 * input the exact byte position and description of the fault. A last test nests arrays very
 * deeply.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/json_event_reader.h"

namespace vantle {
namespace {

// Writes the events as a compact trace: { } [ ] k:name s:text u:number x.
class Trace final : public JsonEvents {
 public:
  void start_object() override { out += "{"; }
  void end_object() override { out += "}"; }
  void start_array() override { out += "["; }
  void end_array() override { out += "]"; }
  void key(std::string_view name) override { out += "k:" + std::string(name) + " "; }
  void string(std::string_view text) override { out += "s:" + std::string(text) + " "; }
  void non_negative_integer(std::uint64_t value) override {
    out += "u:" + std::to_string(value) + " ";
  }
  // Stands for true, false, null and each number that is not a non-negative integer within 64
  // bits; the value itself is not passed on.
  void other_scalar() override { out += "x "; }
  std::string out;
};

// The trace, or "fault: " and the description.
std::string read(std::string_view text) {
  // On a fault the events recorded so far are dropped and only the description is returned.
  Trace trace;
  if (auto fault = read_json(text, trace)) return "fault: " + *fault;
  return trace.out;
}

TEST(JsonEventReader, ReadsWellFormedText) {
  struct Case {
    std::string_view input, trace;
  };
  const Case cases[] = {
      {R"([{"a":1,"b":[true,false,null]},{}])", "[{k:a u:1 k:b [x x x ]}{}]"},
      {" \n\t[ ] \r\n", "[]"},
      {R"("plain")", "s:plain "},
      {R"(["q\"b\\s\/n\nt\tr\rb\bf\f"])", "[s:q\"b\\s/n\nt\tr\rb\bf\f ]"},
      {R"(["caf\u00e9 \u20AC \ud83d\ude00"])", "[s:caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80 ]"},
      {"[\"p\xC3\xA4ss \xF0\x9F\x94\x91\"]", "[s:p\xC3\xA4ss \xF0\x9F\x94\x91 ]"},
      {R"({"\u006bey":"v"})", "{k:key s:v }"},
      {"[0,18446744073709551615,18446744073709551616,-1,-0,1.5,2e3,1E-999]",
       "[u:0 u:18446744073709551615 x x x x x x ]"},
  };
  for (const Case& c : cases) EXPECT_EQ(read(c.input), c.trace) << c.input;
}

TEST(JsonEventReader, RefusesWhatIsNotStrictJson) {
  struct Case {
    std::string_view input, fault;
  };
  // Positions count bytes from 1. In `[1,]` the fault is the bracket at byte 4, and in `[01]` the
  // 0 is already a complete number, so the 1 at byte 3 is unexpected. An unterminated string is
  // reported at its opening quote, a number out of range at its first character, and a bad escape
  // at its backslash.
  const Case cases[] = {
      {"", "byte 1: unexpected end of input"},
      {"[1,]", "byte 4: expected a value"},
      {"[1 2]", "byte 4: expected ',' or ']'"},
      {R"({"a" 1})", "byte 6: expected ':'"},
      {R"({"a":1,})", "byte 8: expected a member name"},
      {"{1:2}", "byte 2: expected a member name"},
      {"[01]", "byte 3: expected ',' or ']'"},
      {"[1.]", "byte 3: invalid number"},
      {"[.5]", "byte 2: expected a value"},
      {"[-]", "byte 3: invalid number"},
      {"[1e]", "byte 3: invalid number"},
      {"[1e999]", "byte 2: number out of range"},
      {"[-1e999]", "byte 2: number out of range"},
      {"[tru]", "byte 2: expected a value"},
      {"[] []", "byte 4: unexpected text after the value"},
      {R"(["abc)", "byte 2: unterminated string"},
      {"[\"a\x01\"]", "byte 4: control character in a string"},
      {R"(["\q"])", "byte 3: invalid escape"},
      {R"(["\u12G4"])", "byte 3: invalid \\u escape"},
      {R"(["\ud800"])", "byte 3: invalid \\u escape"},
      {R"(["\udc00"])", "byte 3: invalid \\u escape"},
      {"[\"\xFF\"]", "byte 3: invalid UTF-8 in a string"},
      {"[\"\xC0\xAF\"]", "byte 3: invalid UTF-8 in a string"},
      {"[\"\xED\xA0\x80\"]", "byte 3: invalid UTF-8 in a string"},
      {"[\"\xE2\x82\"]", "byte 3: invalid UTF-8 in a string"},
      {"[\"\xF4\x90\x80\x80\"]", "byte 3: invalid UTF-8 in a string"},
      {"\xEF\xBB\xBF[]", "byte 1: expected a value"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(read(c.input), "fault: syntax error at " + std::string(c.fault)) << c.input;
  }
}

// Each bracket adds one character to the trace, so 200000 pairs give 400000. Without the closing
// half, the fault lies one byte past the end, at 200001. A reader that recursed once per level
// could exhaust the stack here.
TEST(JsonEventReader, DeepNestingNeitherOverflowsTheStackNorPassesUnclosed) {
  const std::string open(200000, '[');
  EXPECT_EQ(read(open + std::string(200000, ']')).size(), 400000u);
  EXPECT_EQ(read(open), "fault: syntax error at byte 200001: unexpected end of input");
}

}  // namespace
}  // namespace vantle
