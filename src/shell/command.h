// What a command is to the dispatcher: a name, the thread it runs on, and a
// binder that decodes the call's arguments into a job or refuses the call.
#pragma once

#include <expected>
#include <functional>
#include <string>
#include <string_view>

#include "core/command_error.h"
#include "core/json.h"
#include "shell/arg_reader.h"

namespace vantle {

// A command's answer: the result, or the failure exactly as the page gets it
// (an error object or a plain text).
using Outcome = std::expected<Json, Json>;
using Job = std::move_only_function<Outcome()>;
using Reply = std::move_only_function<void(Outcome)>;

enum class RunsOn { main, task };

struct CallContext {
  std::string window;
};

// Decodes arguments on the calling thread; the job then runs where `runs_on`
// says. A refusal is the command layer's own text and runs no handler.
using Binder = std::function<std::expected<Job, std::string>(ArgReader&, const CallContext&)>;

struct Command {
  std::string name;
  RunsOn runs_on = RunsOn::main;
  Binder bind;
};

// Converters from handler results to outcomes, one per failure form.
inline Outcome object_failure(const CommandError& error) {
  return std::unexpected(error.to_json());
}
inline Outcome text_failure(std::string_view text) { return std::unexpected(Json(text)); }

template <class T>
Outcome to_outcome(Result<T>&& result) {
  if (!result) return object_failure(result.error());
  if constexpr (std::is_void_v<T>) {
    return Json(nullptr);
  } else {
    return Json(std::move(*result));
  }
}

template <class T>
Outcome to_outcome(std::expected<T, std::string>&& result) {
  if (!result) return text_failure(result.error());
  if constexpr (std::is_void_v<T>) {
    return Json(nullptr);
  } else {
    return Json(std::move(*result));
  }
}

}  // namespace vantle
