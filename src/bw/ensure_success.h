// Turns a failed `bw` child into an error object whose message is the CLI's
// own stderr, without the warning lines of the runtime bw runs on.
#pragma once

#include <span>
#include <string_view>

#include "bw/child_environment.h"
#include "bw/cli_output.h"
#include "core/command_error.h"

namespace vantle {

// Node's warning and deprecation lines, which never reach a user.
bool is_cli_noise(std::string_view line);

// Success only for exit code 0, whatever stderr holds. Otherwise kind
// "failed": the meaningful stderr lines joined by one space, or a fixed text
// when there are none. Standard output never enters the message.
Result<void> ensure_success(const CliOutput& output);

// Runs bw (see run_bw.h) and requires its success as above.
Result<CliOutput> run_bw_checked(std::span<const std::string_view> args,
                                 std::span<const EnvPair> added_env = {});

}  // namespace vantle
