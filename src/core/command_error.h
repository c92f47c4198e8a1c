// The error object in which most native failures reach the pages: a
// machine-readable kind and a user-facing message, serialised kind first.
#pragma once

#include <expected>
#include <string>
#include <utility>

#include "core/json.h"

namespace vantle {

struct CommandError {
  std::string kind;
  std::string message;

  [[nodiscard]] Json to_json() const {
    Json object = Json::object();
    object["kind"] = kind;
    object["message"] = message;
    return object;
  }

  friend bool operator==(const CommandError&, const CommandError&) = default;
};

inline CommandError command_error(std::string kind, std::string message) {
  return CommandError{std::move(kind), std::move(message)};
}

// A value or the error object.
template <class T>
using Result = std::expected<T, CommandError>;

}  // namespace vantle
