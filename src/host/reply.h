// How an answer travels back to a page: a command's outcome, or the failure
// exactly as the page gets it (an error object or a plain text), handed to a
// reply callback that is called once, on the main thread.
#pragma once

#include <expected>
#include <functional>
#include <string_view>
#include <type_traits>
#include <utility>

#include "core/command_error.h"
#include "core/json.h"

namespace vantle {

using Outcome = std::expected<Json, Json>;
using Reply = std::move_only_function<void(Outcome)>;

// The two failure forms a page can receive.
inline Outcome object_failure(const CommandError& error) {
  return std::unexpected(error.to_json());
}
inline Outcome text_failure(std::string_view text) { return std::unexpected(Json(text)); }

// A result as an outcome: the value (null for none), or its failure in the
// form it carries (an error object, or a plain text).
template <class T, class E>
Outcome to_outcome(std::expected<T, E>&& result) {
  if (!result) {
    if constexpr (std::is_same_v<E, CommandError>) {
      return object_failure(result.error());
    } else {
      return text_failure(result.error());
    }
  }
  if constexpr (std::is_void_v<T>) {
    return Json(nullptr);
  } else {
    return Json(std::move(*result));
  }
}

}  // namespace vantle
