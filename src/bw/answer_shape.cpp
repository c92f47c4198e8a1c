/*
 * Picks, from a bw argument list, the test that tells when the output so far is a whole answer,
 * together with the output caps. Listing and status calls get a bracket-counting JSON scanner,
 * sync a fixed text, a raw unlock or login a check of the key's form, and other calls an empty
 * test. The scanner remembers its position, so one instance must follow a single growing output.
 */
#include "bw/answer_shape.h"

#include <algorithm>

#include "core/text.h"

namespace vantle {
namespace {

bool is_base64_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
         c == '/';
}

bool has(std::span<const std::string_view> args, std::string_view word) {
  return std::find(args.begin(), args.end(), word) != args.end();
}

// Reads a JSON text as it grows, keeping only where it is: inside a string,
// after a backslash, how deep in brackets.
class JsonCompletion {
 public:
  bool operator()(std::string_view text) {
    // The whole output is passed each time, but scanned_ carries over, so bytes already read are
    // not stepped through again.
    for (; scanned_ < text.size(); ++scanned_) {
      if (step(text[scanned_])) return true;
    }
    return false;
  }

 private:
  // True when `c` closes the outermost bracket.
  bool step(char c) {
    // Brackets inside a string must not count: in {"a":"}"} only the last brace brings depth_ to
    // 0.
    if (in_string_) {
      if (escaped_) {
        escaped_ = false;
      } else if (c == '\\') {
        escaped_ = true;
      } else if (c == '"') {
        in_string_ = false;
      }
      return false;
    }
    if (depth_ == 0 && !started_) {
      if (c == '{' || c == '[') {
        started_ = true;
        depth_ = 1;
      } else if (c != ' ' && c != '\t' && c != '\n' && c != '\r') {
        broken_ = true;  // not an object or array: wait for the exit
      }
      return false;
    }
    if (broken_ || depth_ == 0) return false;
    if (c == '"') {
      in_string_ = true;
    } else if (c == '{' || c == '[') {
      ++depth_;
    } else if (c == '}' || c == ']') {
      return --depth_ == 0;
    }
    return false;
  }

  std::size_t scanned_ = 0;
  std::size_t depth_ = 0;
  bool started_ = false;
  bool broken_ = false;
  bool in_string_ = false;
  bool escaped_ = false;
};

}  // namespace

AnswerComplete complete_json_value() { return JsonCompletion{}; }

bool is_complete_raw_session_key(std::string_view standard_output) {
  constexpr std::size_t KEY_LENGTH = 88;  // base64 of 64 bytes
  // 64 bytes make 21 groups of three and one byte over: 22 groups of four characters, the last
  // padded with "==".
  if (standard_output.size() != KEY_LENGTH || !standard_output.ends_with("==")) return false;
  return std::all_of(standard_output.begin(), standard_output.end() - 2, is_base64_char);
}

bool is_sync_complete(std::string_view standard_output) {
  return trim(standard_output) == "Syncing complete.";
}

AnswerShape answer_shape_of(std::span<const std::string_view> args) {
  if (args.empty()) return {{}, SMALL_OUTPUT_CAP, SMALL_OUTPUT_CAP};
  if (args.size() >= 2 && args[0] == "list" && args[1] == "items") {
    return {complete_json_value(), LISTING_OUTPUT_CAP, SMALL_OUTPUT_CAP};
  }
  if (args[0] == "status") return {complete_json_value(), SMALL_OUTPUT_CAP, SMALL_OUTPUT_CAP};
  if (args[0] == "sync") return {is_sync_complete, SMALL_OUTPUT_CAP, SMALL_OUTPUT_CAP};
  // Both words are looked for anywhere in the list, so options may stand before the command.
  if (has(args, "--raw") && (has(args, "unlock") || has(args, "login"))) {
    return {is_complete_raw_session_key, SMALL_OUTPUT_CAP, SMALL_OUTPUT_CAP};
  }
  return {{}, SMALL_OUTPUT_CAP, SMALL_OUTPUT_CAP};
}

}  // namespace vantle
