/*
 * Builds the request text for serve and parses its answer from pieces of whatever size the bytes
 * arrive in. HttpAnswerReader::feed gathers bytes in received_ until read_head finds the blank
 * line and takes the status and body length from the head; later bytes go straight into the
 * answer's body. head_length_ tells these two phases apart. A reader serves one answer: feed it
 * until it is complete, then take the answer, since nothing sets it back for another.
 */
#include "bw/serve_http.h"

#include <charconv>
#include <optional>
#include <utility>

#include "core/text.h"

namespace vantle {
namespace {

// Far more than serve's few headers; a longer head is no answer of serve's.
constexpr std::size_t HEAD_CAP = 64 * 1024;
constexpr std::string_view HEAD_END = "\r\n\r\n";

// The whole text must be digits: from_chars accepts no plus sign or leading space, and the end
// check refuses leftovers such as the a in 12a. A number too large for size_t is reported as an
// error and does not wrap.
std::optional<std::size_t> decimal(std::string_view text) {
  std::size_t value = 0;
  if (text.empty()) return std::nullopt;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// "HTTP/1.x NNN reason": the status code.
std::optional<int> status_code(std::string_view line) {
  // The shortest line accepted has 12 characters, as in "HTTP/1.1 200": the space is at index 8
  // and the code at 9 to 11.
  if (!line.starts_with("HTTP/1.") || line.size() < 12 || line[8] != ' ') return std::nullopt;
  // A fourth digit is refused here, so 2000 is not read as 200.
  if (line.size() > 12 && line[12] != ' ') return std::nullopt;
  const auto code = decimal(line.substr(9, 3));
  if (!code || *code < 100) return std::nullopt;
  return static_cast<int>(*code);
}

}  // namespace

SecretString format_serve_request(std::string_view method, std::string_view path,
                                  std::string_view json_body) {
  SecretString request;
  // With a body, the fixed text and the space after the method take 112 bytes, so 160 leaves 48
  // for the method, the path and the digits of the length.
  request.reserve(160 + json_body.size());
  request.append(method);
  request.append(" ");
  request.append(path);
  request.append(" HTTP/1.1\r\nHost: localhost:");
  request.append(SERVE_PORT);
  request.append("\r\nAccept: application/json\r\n");
  if (!json_body.empty()) request.append("Content-Type: application/json\r\n");
  request.append("Content-Length: ");
  request.append(std::to_string(json_body.size()));
  request.append("\r\n\r\n");
  request.append(json_body);
  return request;
}

// Drops the head and body read so far, so a malformed reader keeps none of the answer. Later feeds
// return malformed at once.
HttpAnswerReader::State HttpAnswerReader::fail(std::string fault) {
  fault_ = std::move(fault);
  state_ = State::malformed;
  received_.clear();
  answer_ = HttpAnswer{};
  return state_;
}

// Returns incomplete both while the blank line is awaited and when the head has been read; feed
// tells the two apart by head_length_, which is still 0 only in the first case.
HttpAnswerReader::State HttpAnswerReader::read_head() {
  const std::string_view received = received_.view();
  // The search covers all bytes gathered so far, so a blank line split between two feeds is found
  // too.
  const std::size_t end = received.find(HEAD_END);
  if (end == std::string_view::npos) {
    if (received.size() > HEAD_CAP) return fail("answer head too long");
    return State::incomplete;
  }
  std::string_view head = received.substr(0, end);
  head_length_ = end + HEAD_END.size();

  const std::size_t line_end = head.find("\r\n");
  const auto code = status_code(head.substr(0, line_end));
  if (!code) return fail("malformed status line");
  answer_.status = *code;
  head = line_end == std::string_view::npos ? std::string_view() : head.substr(line_end + 2);

  std::optional<std::size_t> length;
  while (!head.empty()) {
    const std::size_t next = head.find("\r\n");
    const std::string_view line = head.substr(0, next);
    head = next == std::string_view::npos ? std::string_view() : head.substr(next + 2);
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos || colon == 0) return fail("malformed header line");
    const std::string name = ascii_lower(line.substr(0, colon));
    const std::string_view value = trim(line.substr(colon + 1));
    if (name == "content-length") {
      const auto parsed = decimal(value);
      if (!parsed) return fail("malformed Content-Length");
      // A repeated length is accepted when it is equal; two different ones would leave open where
      // the body ends.
      if (length && *length != *parsed) return fail("conflicting Content-Length");
      length = parsed;
    } else if (name == "transfer-encoding") {
      return fail("answer with a transfer coding");
    } else if (name == "connection") {
      answer_.closes = equals_ignoring_ascii_case(value, "close");
    }
  }
  if (!length) return fail("answer without Content-Length");
  if (*length > body_cap_) return fail("answer too large");
  body_length_ = *length;
  return State::incomplete;
}

HttpAnswerReader::State HttpAnswerReader::feed(std::string_view bytes) {
  if (state_ != State::incomplete) {
    // Extra bytes turn even a complete answer malformed, and fail then drops the answer if it was
    // not taken yet.
    if (state_ == State::complete && !bytes.empty()) return fail("bytes after the answer");
    return state_;
  }
  if (head_length_ == 0) {
    received_.append(bytes);
    if (read_head() == State::malformed) return state_;
    if (head_length_ == 0) return state_;
    // The body goes into a buffer of its own, sized once: the whole vault
    // is never held twice while it arrives.
    answer_.body.reserve(body_length_);
    // What came behind the head in the same feed is the start of the body. It is a view into
    // received_, which may therefore be cleared only after the append below.
    bytes = received_.view().substr(head_length_);
  }
  // The body never holds more than body_length_, so the subtraction cannot wrap. With a length of
  // 10 and 6 bytes held, 4 more complete the answer and 5 are refused.
  if (bytes.size() > body_length_ - answer_.body.size()) return fail("bytes after the answer");
  answer_.body.append(bytes);
  received_.clear();
  // A length of 0 gets past this in the same feed that brought the end of the head.
  if (answer_.body.size() < body_length_) return state_;
  state_ = State::complete;
  return state_;
}

HttpAnswer HttpAnswerReader::take() { return std::exchange(answer_, HttpAnswer{}); }

}  // namespace vantle
