// The error object in which most native failures reach the pages: a
// machine-readable kind and a user-facing message, serialised kind first.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <utility>

#include "core/json.h"

namespace vantle {

// Every kind a page can receive; `error_kind_text` gives the exact word.
enum class ErrorKind {
  failed,           // bw or a task failed; the message says how
  missing,          // the bw program does not exist
  spawn_failed,     // bw exists but could not be started
  invalid_input,    // a value the user chose is not accepted
  invalid_output,   // bw answered with something that cannot be read
  unauthenticated,  // no session, or it has expired
  missing_field,    // the selected item lacks the field asked for
};

std::string_view error_kind_text(ErrorKind kind);

struct CommandError {
  ErrorKind kind;
  std::string message;

  [[nodiscard]] Json to_json() const {
    Json object = Json::object();
    object["kind"] = error_kind_text(kind);
    object["message"] = message;
    return object;
  }

  friend bool operator==(const CommandError&, const CommandError&) = default;
};

inline CommandError command_error(ErrorKind kind, std::string message) {
  return CommandError{kind, std::move(message)};
}

// A value or the error object.
template <class T>
using Result = std::expected<T, CommandError>;

}  // namespace vantle
