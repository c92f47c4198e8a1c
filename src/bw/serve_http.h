// HTTP/1.1 as spoken with a resident `bw serve` over its private socket: one
// request at a time, each answer framed by Content-Length. Requests carry
// `Host: localhost:8087` (serve refuses any other host, even on a socket
// that binds no port) and never an Origin header (serve refuses those).
// Both directions may hold secrets (a master password, the whole vault), so
// they live in SecretStrings.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "core/secret_string.h"

namespace vantle {

// The port serve is told, for its Host check only: it listens on none.
inline constexpr std::string_view SERVE_PORT = "8087";

// A whole request; `json_body` empty sends none (Content-Length: 0).
SecretString format_serve_request(std::string_view method, std::string_view path,
                                  std::string_view json_body = {});

struct HttpAnswer {
  int status = 0;
  SecretString body;
  // The answer said "Connection: close": nothing more can be asked.
  bool closes = false;
};

// Reads one answer from the bytes as they arrive. Refuses what serve never
// sends: no Content-Length, a transfer coding, a malformed status line or
// header, more than `body_cap` bytes of body, and bytes after the answer.
class HttpAnswerReader {
 public:
  enum class State { incomplete, complete, malformed };

  explicit HttpAnswerReader(std::size_t body_cap) : body_cap_(body_cap) {}

  State feed(std::string_view bytes);
  // What was wrong, once malformed; never any of the bytes read.
  [[nodiscard]] const std::string& fault() const { return fault_; }
  // The answer, once complete.
  HttpAnswer take();

 private:
  State read_head();
  State fail(std::string fault);

  std::size_t body_cap_;
  SecretString received_;        // the head, until it is whole
  std::size_t head_length_ = 0;  // through the blank line; 0 until it came
  std::size_t body_length_ = 0;
  HttpAnswer answer_;
  State state_ = State::incomplete;
  std::string fault_;
};

}  // namespace vantle
