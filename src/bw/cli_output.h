// What a finished `bw` child left behind. Both streams are kept as secrets:
// `bw list items` prints the whole decrypted vault and unlock prints a token.
#pragma once

#include <optional>

#include "core/secret_string.h"

namespace vantle {

struct CliOutput {
  SecretString standard_output;
  SecretString standard_error;
  // The code the child exited with; nullopt when a signal ended it.
  std::optional<int> exit_code;
  // Its answer was complete and it was ended then, instead of waited for.
  bool ended_at_answer = false;

  [[nodiscard]] bool succeeded() const { return exit_code == 0 || ended_at_answer; }
};

}  // namespace vantle
