#include "bw/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <mutex>
#include <new>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "bw/adopted_children.h"

namespace vantle {
namespace {

using SteadyClock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// After the child has exited, how long what it left behind may still hold
// its output open.
constexpr auto OUTPUT_GRACE_AFTER_EXIT = 250ms;
// The mark every child gets in its environment, and passes on to what it
// starts: VANTLE_BW_CALL=<our pid>.<call number>.
constexpr std::string_view CALL_MARK = "VANTLE_BW_CALL=";
// After SIGKILL at quit, how long the leaders get to be gone, so that what
// they started and that left their groups has come back to us.
constexpr auto QUIT_KILL_WAIT = 200ms;

// The children being waited for, until just before each is reaped: a
// process group id in here is never one that has been reused.
std::mutex running_lock;
std::set<pid_t> running_children;

void note_running(pid_t pid) {
  const std::lock_guard lock(running_lock);
  running_children.insert(pid);
}

// The running children, or none when even that copy cannot be made.
std::set<pid_t> running_snapshot() noexcept {
  try {
    const std::lock_guard lock(running_lock);
    return running_children;
  } catch (const std::exception&) {
    return {};
  }
}

void forget_running(pid_t pid) {
  const std::lock_guard lock(running_lock);
  running_children.erase(pid);
}

class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() { reset(); }
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;

  [[nodiscard]] int get() const { return fd_; }
  [[nodiscard]] bool is_open() const { return fd_ >= 0; }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

struct Pipe {
  Fd read_end;
  Fd write_end;
};

// Moves `fd` above the standard descriptors: when our own 0-2 are closed a new
// pipe could land there, and the child's redirections would then clobber it.
std::expected<void, int> lift_above_standard(Fd& fd) {
  if (fd.get() > STDERR_FILENO) return {};
  const int moved = ::fcntl(fd.get(), F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  if (moved < 0) return std::unexpected(errno);
  fd = Fd(moved);
  return {};
}

// Close-on-exec, so children started concurrently by other threads never hold
// our write ends open and delay the end of output.
std::expected<Pipe, int> make_pipe() {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return std::unexpected(errno);
  Pipe pipe{Fd(ends[0]), Fd(ends[1])};
  if (auto lifted = lift_above_standard(pipe.read_end); !lifted) {
    return std::unexpected(lifted.error());
  }
  if (auto lifted = lift_above_standard(pipe.write_end); !lifted) {
    return std::unexpected(lifted.error());
  }
  return pipe;
}

class SpawnSettings {
 public:
  SpawnSettings() {
    ::posix_spawn_file_actions_init(&actions_);
    ::posix_spawnattr_init(&attributes_);
  }
  ~SpawnSettings() {
    ::posix_spawn_file_actions_destroy(&actions_);
    ::posix_spawnattr_destroy(&attributes_);
  }
  SpawnSettings(const SpawnSettings&) = delete;
  SpawnSettings& operator=(const SpawnSettings&) = delete;

  // Returns an error number, or 0.
  int prepare(int stdout_fd, int stderr_fd) {
    int error =
        ::posix_spawn_file_actions_addopen(&actions_, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (error == 0) error = ::posix_spawn_file_actions_adddup2(&actions_, stdout_fd, STDOUT_FILENO);
    if (error == 0) error = ::posix_spawn_file_actions_adddup2(&actions_, stderr_fd, STDERR_FILENO);
    if (error == 0)
      error = ::posix_spawn_file_actions_addclosefrom_np(&actions_, STDERR_FILENO + 1);
    if (error != 0) return error;
    return prepare_attributes();
  }

  // A resident child: stdin, stdout and stderr on /dev/null, `socket_fd` as
  // descriptor 3 (it must be above 3 itself), nothing else of ours.
  int prepare_resident(int socket_fd) {
    int error =
        ::posix_spawn_file_actions_addopen(&actions_, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    for (int fd : {STDOUT_FILENO, STDERR_FILENO}) {
      if (error == 0)
        error = ::posix_spawn_file_actions_addopen(&actions_, fd, "/dev/null", O_WRONLY, 0);
    }
    if (error == 0)
      error = ::posix_spawn_file_actions_adddup2(&actions_, socket_fd, RESIDENT_SOCKET_FD);
    if (error == 0)
      error = ::posix_spawn_file_actions_addclosefrom_np(&actions_, RESIDENT_SOCKET_FD + 1);
    if (error == 0) error = prepare_attributes();
    return error;
  }

  const posix_spawn_file_actions_t* actions() const { return &actions_; }
  const posix_spawnattr_t* attributes() const { return &attributes_; }

 private:
  // Its own process group, so a time-out can stop everything it started; and
  // a clean signal state, since a worker thread may have signals blocked or
  // the application may ignore some (SIGTERM must work).
  int prepare_attributes() {
    sigset_t none;
    sigset_t all;
    ::sigemptyset(&none);
    ::sigfillset(&all);
    int error = ::posix_spawnattr_setflags(
        &attributes_, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    if (error == 0) error = ::posix_spawnattr_setpgroup(&attributes_, 0);
    if (error == 0) error = ::posix_spawnattr_setsigmask(&attributes_, &none);
    if (error == 0) error = ::posix_spawnattr_setsigdefault(&attributes_, &all);
    return error;
  }

  posix_spawn_file_actions_t actions_;
  posix_spawnattr_t attributes_;
};

int milliseconds_until(SteadyClock::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - SteadyClock::now());
  if (left <= 0ms) return 0;
  return static_cast<int>(std::min<std::chrono::milliseconds::rep>(left.count(), INT_MAX));
}

// Reads whatever is ready on `fd` into `sink`; closes `fd` at end of stream.
std::expected<void, int> read_ready(Fd& fd, SecretString& sink, std::span<char> chunk) {
  const ssize_t count = ::read(fd.get(), chunk.data(), chunk.size());
  if (count > 0) {
    sink.append(std::string_view(chunk.data(), static_cast<std::size_t>(count)));
  } else if (count == 0) {
    fd.reset();
  } else if (errno != EINTR && errno != EAGAIN) {
    return std::unexpected(errno);
  }
  return {};
}

// A descriptor that becomes readable when the child exits, or none on a
// kernel without pidfd_open (the exit is then looked for at each tick).
Fd open_exit_watch(pid_t pid) {
  const long fd = ::syscall(SYS_pidfd_open, pid, 0);
  return Fd(fd < 0 ? -1 : static_cast<int>(fd));
}

bool has_exited(pid_t pid) {
  siginfo_t info{};
  const int status = ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT);
  return status != 0 || info.si_pid == pid;
}

// What the reading loop saw, beyond the output itself.
struct Watch {
  bool answered = false;  // the answer was complete; SIGTERM was sent
  SteadyClock::time_point answer_grace_end;
  bool answer_outlived = false;  // the child was still there a grace after SIGTERM
  bool leader_exited = false;
  bool output_held = false;  // the output stayed open past the grace after exit
};

ChildFailure overdue_failure(ProgressWatch::Overdue overdue) {
  return ChildFailure{overdue == ProgressWatch::Overdue::ceiling
                          ? ChildFailure::Stage::time_limit
                          : ChildFailure::Stage::no_progress};
}

// Reads both pipes until they end, serving whichever has data; stops early
// when the leader has exited and the pipes outlive the grace.
std::expected<void, ChildFailure> drain(pid_t pid, Fd& out, Fd& err, CliOutput& output,
                                        const AnswerShape& shape, ProgressWatch& progress,
                                        Watch& watch) {
  std::array<char, 64 * 1024> chunk;
  // Wiped on every way out, an exception included.
  const struct WipedOnExit {
    std::span<char> bytes;
    ~WipedOnExit() { wipe_bytes(bytes.data(), bytes.size()); }
  } wiped{chunk};
  std::expected<void, ChildFailure> result;
  Fd exit_watch = open_exit_watch(pid);
  std::optional<SteadyClock::time_point> grace_end;
  while (result && (out.is_open() || err.is_open())) {
    std::array<pollfd, 3> watched{};
    std::array<std::pair<Fd*, SecretString*>, 2> targets{};
    nfds_t count = 0;
    for (auto [fd, sink] :
         {std::pair{&out, &output.standard_output}, std::pair{&err, &output.standard_error}}) {
      if (!fd->is_open()) continue;
      watched[count] = pollfd{fd->get(), POLLIN, 0};
      targets[count] = {fd, sink};
      ++count;
    }
    const nfds_t pipes = count;
    if (exit_watch.is_open() && !watch.leader_exited) {
      watched[count++] = pollfd{exit_watch.get(), POLLIN, 0};
    }
    if (grace_end && SteadyClock::now() >= *grace_end) {
      watch.output_held = true;
      break;
    }
    if (watch.answered && SteadyClock::now() >= watch.answer_grace_end) {
      // The answer is whole; a child that will not end is no failure.
      watch.answer_outlived = true;
      break;
    }
    if (const auto overdue = progress.overdue(); overdue != ProgressWatch::Overdue::no) {
      if (!watch.answered) {
        result = std::unexpected(overdue_failure(overdue));
        break;
      }
    }
    // Once the answer is whole, only its grace counts.
    auto until = watch.answered ? watch.answer_grace_end : progress.next_check();
    if (grace_end) until = std::min(until, *grace_end);
    int timeout = std::max(milliseconds_until(until), 1);
    if (!exit_watch.is_open() && !watch.leader_exited) timeout = std::min(timeout, 50);
    if (::poll(watched.data(), count, timeout) < 0) {
      if (errno != EINTR) result = std::unexpected(ChildFailure{ChildFailure::Stage::read, errno});
      continue;
    }
    for (nfds_t i = 0; i < pipes && result; ++i) {
      if (watched[i].revents == 0) continue;
      auto [fd, sink] = targets[i];
      const std::size_t before = sink->size();
      if (auto read = read_ready(*fd, *sink, chunk); !read) {
        result = std::unexpected(ChildFailure{ChildFailure::Stage::read, read.error()});
      }
      if (sink->size() != before) progress.saw_output();
    }
    if (!result) break;
    if (output.standard_output.size() > shape.stdout_cap ||
        output.standard_error.size() > shape.stderr_cap) {
      result = std::unexpected(ChildFailure{ChildFailure::Stage::too_large});
      break;
    }
    if (!watch.answered && shape.complete && shape.complete(output.standard_output.view())) {
      watch.answered = true;
      ::kill(-pid, SIGTERM);
      watch.answer_grace_end = SteadyClock::now() + TERMINATION_GRACE;
    }
    const bool exit_seen =
        exit_watch.is_open() ? count > pipes && watched[pipes].revents != 0 : has_exited(pid);
    if (!watch.leader_exited && exit_seen) {
      watch.leader_exited = true;
      grace_end = SteadyClock::now() + OUTPUT_GRACE_AFTER_EXIT;
    }
  }
  return result;
}

// True once the child has exited, without reaping it: an unreaped child keeps
// its process group id from being reused while we may still signal the group.
bool wait_for_exit(pid_t pid, SteadyClock::time_point deadline) {
  auto pause = 1ms;
  for (;;) {
    siginfo_t info{};
    const int status = ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT);
    if (status == 0 && info.si_pid == pid) return true;
    // ECHILD: the child is gone already (reaped by someone else).
    if (status != 0 && errno != EINTR) return true;
    const int left = milliseconds_until(deadline);
    if (left == 0) return false;
    std::this_thread::sleep_for(
        std::min<std::chrono::milliseconds>(pause, std::chrono::milliseconds(left)));
    pause = std::min(pause * 2, 50ms);
  }
}

// After its output has ended: waits for the leader to exit. A child that
// gave its whole answer gets the rest of its grace, then SIGKILL; any other
// is waited for while it makes progress.
std::expected<void, ChildFailure> wait_after_output(pid_t pid, ProgressWatch& progress,
                                                    Watch& watch) {
  if (watch.answered) {
    if (!watch.answer_outlived && wait_for_exit(pid, watch.answer_grace_end)) return {};
    watch.answer_outlived = true;
    ::kill(-pid, SIGKILL);
    if (wait_for_exit(pid, SteadyClock::now() + TERMINATION_GRACE)) return {};
    return std::unexpected(ChildFailure{ChildFailure::Stage::time_limit});
  }
  for (;;) {
    if (wait_for_exit(pid, progress.next_check())) return {};
    if (const auto overdue = progress.overdue(); overdue != ProgressWatch::Overdue::no) {
      return std::unexpected(overdue_failure(overdue));
    }
  }
}

// How the child ended: its exit code, or the signal that ended it (0 when
// its status could not be read). Either of the latter is no success.
struct Ending {
  std::optional<int> exit_code;
  int signal = 0;
};

Ending reap(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return {};
  }
  if (WIFEXITED(status)) return {WEXITSTATUS(status), 0};
  if (WIFSIGNALED(status)) return {std::nullopt, WTERMSIG(status)};
  return {};
}

// Stops what a call left behind that took its own way out of its process
// group, and reaps adopted children that ended. Never throws: it runs on
// every way out of a call.
void stop_what_it_left(const std::string& mark) noexcept {
  try {
    stop_marked_children([&mark](std::string_view entry) { return entry == mark; }, {});
    reap_abandoned_children(running_snapshot());
  } catch (const std::exception&) {
    // Out of memory: what is left is stopped at the next call or at quit.
  }
}

// One started child from its start until it is reaped: whatever way a call
// leaves, the child's group is stopped and the child reaped.
class OwnedChild {
 public:
  OwnedChild(pid_t pid, std::string& mark) : pid_(pid) {
    try {
      mark_ = std::move(mark);
      note_running(pid_);
    } catch (...) {
      ::kill(-pid_, SIGKILL);
      reap(pid_);
      throw;
    }
  }
  ~OwnedChild() {
    if (pid_ > 0) stop();
  }
  OwnedChild(const OwnedChild&) = delete;
  OwnedChild& operator=(const OwnedChild&) = delete;

  [[nodiscard]] pid_t pid() const { return pid_; }

  // Ends its whole process group. The final SIGKILL is sent even when the
  // leader left at SIGTERM, for anything it started that is still there.
  void stop() {
    ::kill(-pid_, SIGTERM);
    wait_for_exit(pid_, SteadyClock::now() + TERMINATION_GRACE);
    finish(SIGKILL);
  }

  // The leader has exited: what is left of its group gets `signal`, then
  // the leader is reaped.
  Ending finish(int signal) {
    ::kill(-pid_, signal);
    forget_running(pid_);
    const Ending ending = reap(std::exchange(pid_, -1));
    stop_what_it_left(mark_);
    return ending;
  }

 private:
  pid_t pid_;
  std::string mark_;
};

std::string next_call_mark() {
  static std::atomic<unsigned long> calls{0};
  return std::string(CALL_MARK) + std::to_string(::getpid()) + "." + std::to_string(++calls);
}

// Starts `program` with `envp` and `mark` added; an error number, or 0.
int spawn_marked(pid_t& pid, const char* program, const SpawnSettings& settings, char* const argv[],
                 char* const envp[], std::string& mark) {
  std::vector<char*> marked_env;
  for (char* const* entry = envp; *entry != nullptr; ++entry) marked_env.push_back(*entry);
  marked_env.push_back(mark.data());
  marked_env.push_back(nullptr);
  // glibc reports a failed exec here, as the error number of posix_spawnp.
  return ::posix_spawnp(&pid, program, settings.actions(), settings.attributes(), argv,
                        marked_env.data());
}

}  // namespace

std::expected<CliOutput, ChildFailure> run_child(const char* program, char* const argv[],
                                                 char* const envp[], ChildLimits limits,
                                                 const AnswerShape& shape) try {
  auto start_failure = [](int error_number) {
    return std::unexpected(ChildFailure{ChildFailure::Stage::start, error_number});
  };

  auto out = make_pipe();
  if (!out) return start_failure(out.error());
  auto err = make_pipe();
  if (!err) return start_failure(err.error());

  std::string mark = next_call_mark();
  pid_t pid = 0;
  {
    SpawnSettings settings;
    int error = settings.prepare(out->write_end.get(), err->write_end.get());
    if (error == 0) error = spawn_marked(pid, program, settings, argv, envp, mark);
    if (error != 0) return start_failure(error);
  }
  OwnedChild child(pid, mark);
  out->write_end.reset();
  err->write_end.reset();

  CliOutput output;
  Watch watch;
  ProgressWatch progress(pid, limits);
  auto drained = drain(pid, out->read_end, err->read_end, output, shape, progress, watch);
  // Our ends are closed first: a child blocked on a full pipe then fails its
  // write instead of waiting out the grace period.
  out->read_end.reset();
  err->read_end.reset();
  if (drained) drained = wait_after_output(pid, progress, watch);
  if (!drained) return std::unexpected(drained.error());  // `child` stops it

  // The leader has exited; whatever of its group is left is stopped, at
  // once when it held the output past the grace.
  const Ending ending = child.finish(watch.output_held ? SIGKILL : SIGTERM);
  output.exit_code = ending.exit_code;
  // Ended by the SIGTERM it was sent at its complete answer, or by the
  // SIGKILL that followed when it ignored that.
  output.ended_at_answer = watch.answered && (ending.signal == SIGTERM ||
                                              (watch.answer_outlived && ending.signal == SIGKILL));
  return output;
} catch (const std::bad_alloc&) {
  // The child, if there was one, was stopped and reaped on the way here.
  return std::unexpected(ChildFailure{ChildFailure::Stage::read, ENOMEM});
}

ResidentChild::ResidentChild(ResidentChild&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)), mark_(std::move(other.mark_)) {}

ResidentChild& ResidentChild::operator=(ResidentChild&& other) noexcept {
  if (this != &other) {
    stop();
    pid_ = std::exchange(other.pid_, -1);
    mark_ = std::move(other.mark_);
  }
  return *this;
}

bool ResidentChild::exited() const { return pid_ <= 0 || has_exited(pid_); }

void ResidentChild::stop() {
  if (pid_ <= 0) return;
  ::kill(-pid_, SIGTERM);
  wait_for_exit(pid_, SteadyClock::now() + TERMINATION_GRACE);
  ::kill(-pid_, SIGKILL);
  forget_running(pid_);
  reap(std::exchange(pid_, -1));
  stop_what_it_left(mark_);
}

std::expected<ResidentChild, ChildFailure> start_resident_child(const char* program,
                                                                char* const argv[],
                                                                char* const envp[], int socket_fd) {
  ResidentChild child;
  child.mark_ = next_call_mark();
  SpawnSettings settings;
  pid_t pid = -1;
  int error = socket_fd > RESIDENT_SOCKET_FD ? settings.prepare_resident(socket_fd) : EBADF;
  if (error == 0) error = spawn_marked(pid, program, settings, argv, envp, child.mark_);
  if (error != 0) return std::unexpected(ChildFailure{ChildFailure::Stage::start, error});
  child.pid_ = pid;
  note_running(pid);
  return child;
}

void stop_running_children() {
  std::set<pid_t> owned;
  {
    const std::lock_guard lock(running_lock);
    for (pid_t pid : running_children) ::kill(-pid, SIGTERM);
    const auto grace_end = SteadyClock::now() + QUIT_GRACE;
    for (pid_t pid : running_children) wait_for_exit(pid, grace_end);
    for (pid_t pid : running_children) ::kill(-pid, SIGKILL);
    const auto kill_end = SteadyClock::now() + QUIT_KILL_WAIT;
    for (pid_t pid : running_children) wait_for_exit(pid, kill_end);
  }
  const std::string ours = std::string(CALL_MARK) + std::to_string(::getpid()) + ".";
  try {
    stop_marked_children([&ours](std::string_view entry) { return entry.starts_with(ours); },
                         running_snapshot());
  } catch (const std::exception&) {
    // Out of memory while leaving: nothing more can be done.
  }
}

}  // namespace vantle
