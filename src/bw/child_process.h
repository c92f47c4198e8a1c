// Runs one program to completion: its own process group, stdin on /dev/null,
// no descriptors of ours but the two output pipes, and both pipes drained
// together so a child filling one while we wait on the other cannot stall.
#pragma once

#include <chrono>
#include <expected>

#include "bw/cli_output.h"

namespace vantle {

struct ChildFailure {
  enum class Stage {
    start,      // the program could not be started; `error_number` says why
    read,       // reading its output failed; `error_number` says why
    time_limit  // it was still running when the time limit ran out
  };
  Stage stage;
  int error_number = 0;
};

// `argv` and `envp` are NULL-terminated; `program` is searched along PATH when
// it has no slash. On a time-out or a read failure the whole process group is
// sent SIGTERM, then SIGKILL, and the child is reaped before returning.
std::expected<CliOutput, ChildFailure> run_child(const char* program, char* const argv[],
                                                 char* const envp[],
                                                 std::chrono::milliseconds time_limit);

// Sends SIGKILL to the process group of every child that a run_child call is
// still waiting for: for a program about to exit, whose waiting workers will
// never get to stop them.
void stop_running_children();

}  // namespace vantle
