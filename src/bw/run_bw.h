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

// bw has no network time-out of its own and can hang for ever on a server
// that accepts but never answers, so every call is stopped when it makes no
// progress (see progress_watch.h). 45 seconds: well past the think time of
// a server building the answer for a large vault (while bw waits on it, it
// neither prints nor works), yet a dead network is given up on long before
// the kernel's own connect time-out (about two minutes).
inline constexpr std::chrono::seconds DEFAULT_BW_NO_PROGRESS_LIMIT{45};
// However busy: listing or syncing 100 000 items decrypts each on one core,
// a few minutes on a slow machine; this is several times that.
inline constexpr std::chrono::seconds BW_CEILING{15 * 60};

// VANTLE_BW_TIMEOUT_SEC when it is a positive whole number, else the default.
std::chrono::seconds bw_no_progress_limit();
// That limit, and a ceiling never below it.
ChildLimits bw_child_limits();

// Fails with kind "missing" when the program does not exist, "spawn_failed"
// when it cannot be started otherwise, and "failed" when it makes no
// progress or reaches the ceiling (its process group is then killed and
// reaped).
Result<CliOutput> run_bw(std::span<const std::string_view> args,
                         std::span<const EnvPair> added_env);

// The same with explicit limits; a time-out message states the limit that
// ran out in whole seconds, rounded up.
Result<CliOutput> run_bw(std::span<const std::string_view> args, std::span<const EnvPair> added_env,
                         ChildLimits limits);

// Starts `bw ARGS` to stay, located and with its environment made as for
// every call, talking over `socket_fd` (see start_resident_child). Fails as
// run_bw fails to start a child.
Result<ResidentChild> start_resident_bw(std::span<const std::string_view> args,
                                        std::span<const EnvPair> added_env, int socket_fd);

}  // namespace vantle
