// Runs `bw` once, to completion: located afresh, started with a controlled
// environment (see child_environment.h), stdin on /dev/null, both output
// streams collected. It may be called from any thread; each call blocks
// until its child has exited, and a call waits while another one's child
// runs: no two bw children ever overlap.
#pragma once

#include <chrono>
#include <span>
#include <string_view>

#include "bw/child_environment.h"
#include "bw/child_process.h"
#include "bw/cli_output.h"
#include "core/command_error.h"

namespace vantle {

// bw has no network time-out of its own and can hang forever on a server that
// accepts but never answers, so every child has a time limit.
inline constexpr std::chrono::seconds DEFAULT_BW_TIME_LIMIT{120};

// VANTLE_BW_TIMEOUT_SEC when it is a positive whole number, else the default.
std::chrono::seconds bw_time_limit();

// Fails with kind "missing" when the program does not exist, "spawn_failed"
// when it cannot be started otherwise, and "failed" when it outlives the time
// limit (its process group is then killed and reaped).
Result<CliOutput> run_bw(std::span<const std::string_view> args,
                         std::span<const EnvPair> added_env);

// The same with an explicit limit; a time-out message states it in whole
// seconds, rounded up.
Result<CliOutput> run_bw(std::span<const std::string_view> args, std::span<const EnvPair> added_env,
                         std::chrono::milliseconds time_limit);

// Starts `bw ARGS` to stay, located and with its environment made as for
// every call, talking over `socket_fd` (see start_resident_child). Fails as
// run_bw fails to start a child.
Result<ResidentChild> start_resident_bw(std::span<const std::string_view> args,
                                        std::span<const EnvPair> added_env, int socket_fd);

}  // namespace vantle
