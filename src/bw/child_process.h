// Runs one program to completion: its own process group, stdin on /dev/null,
// no descriptors of ours but the two output pipes, and both pipes drained
// together so a child filling one while we wait on the other cannot stall.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <expected>
#include <string>

#include "bw/answer_shape.h"
#include "bw/cli_output.h"

namespace vantle {

struct ChildFailure {
  enum class Stage {
    start,       // the program could not be started; `error_number` says why
    read,        // reading its output failed; `error_number` says why
    time_limit,  // it was still running when the time limit ran out
    too_large    // it printed more than its stream's cap
  };
  Stage stage;
  int error_number = 0;
};

// `argv` and `envp` are NULL-terminated; `program` is searched along PATH when
// it has no slash. On a time-out, a read failure or too much output the whole
// process group is sent SIGTERM, then SIGKILL, and the child is reaped before
// returning.
//
// Once `shape.complete` says the answer is on stdout, the child is asked to
// end with SIGTERM (SIGKILL if it is still there two seconds later) and the
// output counts as a success (CliOutput::ended_at_answer). Once the
// child itself has exited, whatever still holds its output open gets a short
// grace, then its group is stopped. Descendants that left the group are
// found by a mark in their environment and stopped too.
std::expected<CliOutput, ChildFailure> run_child(const char* program, char* const argv[],
                                                 char* const envp[],
                                                 std::chrono::milliseconds time_limit,
                                                 const AnswerShape& shape);

// The descriptor a resident child finds its end of the socket on.
inline constexpr int RESIDENT_SOCKET_FD = 3;

// A child that stays until it is stopped (a resident `bw serve`).
struct ResidentChild {
  pid_t pid = -1;
  std::string mark;  // in its environment and its descendants'
};

// Starts a resident child as run_child starts one (own process group, clean
// signal state, marked environment), with stdin, stdout and stderr on
// /dev/null and `socket_fd` as its descriptor RESIDENT_SOCKET_FD: no other
// descriptor of ours reaches it. `socket_fd` must lie above that number. It
// counts among the running children until stop_resident_child.
std::expected<ResidentChild, ChildFailure> start_resident_child(const char* program,
                                                                char* const argv[],
                                                                char* const envp[], int socket_fd);
// Whether it has exited (it is not reaped here).
bool resident_child_exited(const ResidentChild& child);
// SIGTERM to its process group, up to two seconds to end, SIGKILL to what
// is left, then reaped; descendants that left the group are stopped by
// their mark.
void stop_resident_child(const ResidentChild& child);

// Sends SIGKILL to the process group of every child that a run_child call is
// still waiting for, and of every resident child: for a program about to
// exit, whose waiting workers will never get to stop them.
void stop_running_children();

}  // namespace vantle
