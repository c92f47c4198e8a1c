// Runs one program to completion: its own process group, stdin on /dev/null,
// no descriptors of ours but the two output pipes, and both pipes drained
// together so a child filling one while we wait on the other cannot stall.
// Every child is owned by one object from its start until it is reaped, so
// no way out of a call (an error, an exception) leaves it running.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <expected>
#include <string>

#include "bw/answer_shape.h"
#include "bw/cli_output.h"
#include "bw/progress_watch.h"

namespace vantle {

struct ChildFailure {
  enum class Stage {
    start,        // the program could not be started; `error_number` says why
    read,         // reading its output failed; `error_number` says why
    no_progress,  // it neither printed, nor worked, nor ended for too long
    time_limit,   // it was still running at the ceiling
    too_large     // it printed more than its stream's cap
  };
  Stage stage;
  int error_number = 0;
};

// A child that ignores SIGTERM gets this long before SIGKILL.
inline constexpr std::chrono::milliseconds TERMINATION_GRACE{2000};
// At quit, the children still running get this long after SIGTERM.
inline constexpr std::chrono::milliseconds QUIT_GRACE{500};

// `argv` and `envp` are NULL-terminated; `program` is searched along PATH when
// it has no slash. When a limit runs out, on a read failure or too much output
// the whole process group is sent SIGTERM, then SIGKILL, and the child is
// reaped before returning.
//
// Once `shape.complete` says the answer is on stdout, the child is asked to
// end with SIGTERM (SIGKILL if it is still there TERMINATION_GRACE later,
// whether or not it still holds its output open) and the output counts as a
// success (CliOutput::ended_at_answer). Once the child itself has exited,
// whatever still holds its output open gets a short grace, then its group is
// stopped. Descendants that left the group come back to us (see
// adopted_children.h) and are stopped by the mark in their environment.
std::expected<CliOutput, ChildFailure> run_child(const char* program, char* const argv[],
                                                 char* const envp[], ChildLimits limits,
                                                 const AnswerShape& shape);

// The descriptor a resident child finds its end of the socket on.
inline constexpr int RESIDENT_SOCKET_FD = 3;

// A child that stays until it is stopped (a resident `bw serve`): stopped
// and reaped at the latest when this is destroyed.
class ResidentChild {
 public:
  ResidentChild() = default;
  ~ResidentChild() { stop(); }
  ResidentChild(ResidentChild&& other) noexcept;
  ResidentChild& operator=(ResidentChild&& other) noexcept;
  ResidentChild(const ResidentChild&) = delete;
  ResidentChild& operator=(const ResidentChild&) = delete;

  [[nodiscard]] pid_t pid() const { return pid_; }
  // Whether it has exited (it is not reaped here).
  [[nodiscard]] bool exited() const;
  // SIGTERM to its process group, up to TERMINATION_GRACE to end, SIGKILL to
  // what is left, then reaped; descendants that left the group are stopped
  // by their mark. Nothing once stopped.
  void stop();

 private:
  friend std::expected<ResidentChild, ChildFailure> start_resident_child(const char*, char* const[],
                                                                         char* const[], int);
  pid_t pid_ = -1;
  std::string mark_;  // in its environment and its descendants'
};

// Starts a resident child as run_child starts one (own process group, clean
// signal state, marked environment), with stdin, stdout and stderr on
// /dev/null and `socket_fd` as its descriptor RESIDENT_SOCKET_FD: no other
// descriptor of ours reaches it. `socket_fd` must lie above that number. It
// counts among the running children until it is stopped.
std::expected<ResidentChild, ChildFailure> start_resident_child(const char* program,
                                                                char* const argv[],
                                                                char* const envp[], int socket_fd);

// For a program about to exit, whose waiting workers will never get to stop
// them: sends SIGTERM to the process group of every child that a run_child
// call is still waiting for and of every resident child, gives them up to
// QUIT_GRACE, then SIGKILL; then stops what they started that left their
// groups.
void stop_running_children();

}  // namespace vantle
