// What each bw call prints when its answer is complete, and how much output
// it may print at all. bw idles a second or two after printing its answer,
// its output still open, before it exits; a caller that sees the complete
// answer ends it there instead of waiting (see child_process.h).
#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <string_view>

namespace vantle {

// True once `standard_output` (everything so far) holds the whole answer.
// May keep state between calls; it is only ever given a longer output.
using AnswerComplete = std::function<bool(std::string_view standard_output)>;

struct AnswerShape {
  AnswerComplete complete;  // empty: the answer is complete only at exit
  std::size_t stdout_cap;   // more than this on stdout fails the call
  std::size_t stderr_cap;
};

// The listing prints the whole vault. bw 2026.6 prints about 500 bytes for
// a login with a URI or two (measured against the loopback server); an
// organization, a folder, a password history and long notes take an item
// past a kilobyte. 2 KiB for each of 100 000 items leaves room above the
// largest real vaults, and bounds what a child that floods its output can
// make us hold.
inline constexpr std::size_t LISTING_ITEMS_ROOM = 100'000;
inline constexpr std::size_t LISTING_BYTES_PER_ITEM = 2048;
inline constexpr std::size_t LISTING_OUTPUT_CAP = LISTING_ITEMS_ROOM * LISTING_BYTES_PER_ITEM;
inline constexpr std::size_t SMALL_OUTPUT_CAP = std::size_t{1} << 20;

// The shape of a call by its argument list.
AnswerShape answer_shape_of(std::span<const std::string_view> args);

// One JSON object or array, complete once its brackets close (strings and
// escapes respected); leading white space is skipped.
AnswerComplete complete_json_value();
// A `--raw` session key: exactly 88 base64 characters, the last two "=".
bool is_complete_raw_session_key(std::string_view standard_output);
// sync's last words.
bool is_sync_complete(std::string_view standard_output);

}  // namespace vantle
