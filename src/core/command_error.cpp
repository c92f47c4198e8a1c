/*
 * Maps each error kind to the fixed word that `to_json` puts under "kind". The returned views
 * point at string literals, so they stay valid for the program's life.
 */
#include "core/command_error.h"

namespace vantle {

std::string_view error_kind_text(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::failed:
      return "failed";
    case ErrorKind::missing:
      return "missing";
    case ErrorKind::spawn_failed:
      return "spawn_failed";
    case ErrorKind::invalid_input:
      return "invalid_input";
    case ErrorKind::invalid_output:
      return "invalid_output";
    case ErrorKind::unauthenticated:
      return "unauthenticated";
    case ErrorKind::missing_field:
      return "missing_field";
  }
  // Reached only by a value outside the enumerators.
  return "failed";
}

}  // namespace vantle
