#include "bw/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <thread>
#include <utility>

namespace vantle {
namespace {

using SteadyClock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// A child that ignores SIGTERM gets this long before SIGKILL.
constexpr auto TERMINATION_GRACE = 2s;
// Far enough away to mean "never" without overflowing clock arithmetic.
constexpr auto LONGEST_LIMIT = std::chrono::hours(24 * 365 * 100);

// The children being waited for, until just before each is reaped: a
// process group id in here is never one that has been reused.
std::mutex running_lock;
std::set<pid_t> running_children;

void note_running(pid_t pid) {
  const std::lock_guard lock(running_lock);
  running_children.insert(pid);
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

    // Its own process group, so a time-out can stop everything it started; and
    // a clean signal state, since a worker thread may have signals blocked or
    // the application may ignore some (SIGTERM must work).
    sigset_t none;
    sigset_t all;
    ::sigemptyset(&none);
    ::sigfillset(&all);
    error = ::posix_spawnattr_setflags(
        &attributes_, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    if (error == 0) error = ::posix_spawnattr_setpgroup(&attributes_, 0);
    if (error == 0) error = ::posix_spawnattr_setsigmask(&attributes_, &none);
    if (error == 0) error = ::posix_spawnattr_setsigdefault(&attributes_, &all);
    return error;
  }

  const posix_spawn_file_actions_t* actions() const { return &actions_; }
  const posix_spawnattr_t* attributes() const { return &attributes_; }

 private:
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

// Reads both pipes to their end, serving whichever has data.
std::expected<void, ChildFailure> drain(Fd& out, Fd& err, CliOutput& output,
                                        SteadyClock::time_point deadline) {
  std::array<char, 64 * 1024> chunk;
  std::expected<void, ChildFailure> result;
  while (result && (out.is_open() || err.is_open())) {
    std::array<pollfd, 2> watched{};
    std::array<std::pair<Fd*, SecretString*>, 2> targets{};
    nfds_t count = 0;
    for (auto [fd, sink] :
         {std::pair{&out, &output.standard_output}, std::pair{&err, &output.standard_error}}) {
      if (!fd->is_open()) continue;
      watched[count] = pollfd{fd->get(), POLLIN, 0};
      targets[count] = {fd, sink};
      ++count;
    }
    const int timeout = milliseconds_until(deadline);
    if (timeout == 0) {
      result = std::unexpected(ChildFailure{ChildFailure::Stage::time_limit});
      break;
    }
    if (::poll(watched.data(), count, timeout) < 0) {
      if (errno != EINTR) result = std::unexpected(ChildFailure{ChildFailure::Stage::read, errno});
      continue;
    }
    for (nfds_t i = 0; i < count && result; ++i) {
      if (watched[i].revents == 0) continue;
      auto [fd, sink] = targets[i];
      if (auto read = read_ready(*fd, *sink, chunk); !read) {
        result = std::unexpected(ChildFailure{ChildFailure::Stage::read, read.error()});
      }
    }
  }
  wipe_bytes(chunk.data(), chunk.size());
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

// The exit code, or nullopt when a signal ended the child or its status could
// not be read; either way the run does not count as a success.
std::optional<int> reap(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return std::nullopt;
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return std::nullopt;
}

// Ends the child's whole process group. The final SIGKILL is sent even when
// the leader left at SIGTERM, for anything it started that is still there.
void stop_process_group(pid_t pid) {
  ::kill(-pid, SIGTERM);
  wait_for_exit(pid, SteadyClock::now() + TERMINATION_GRACE);
  ::kill(-pid, SIGKILL);
  forget_running(pid);
  reap(pid);
}

}  // namespace

std::expected<CliOutput, ChildFailure> run_child(const char* program, char* const argv[],
                                                 char* const envp[],
                                                 std::chrono::milliseconds time_limit) {
  const auto deadline = SteadyClock::now() + std::min<std::chrono::milliseconds>(
                                                 std::max(time_limit, 0ms), LONGEST_LIMIT);
  auto start_failure = [](int error_number) {
    return std::unexpected(ChildFailure{ChildFailure::Stage::start, error_number});
  };

  auto out = make_pipe();
  if (!out) return start_failure(out.error());
  auto err = make_pipe();
  if (!err) return start_failure(err.error());

  pid_t pid = 0;
  {
    SpawnSettings settings;
    if (int error = settings.prepare(out->write_end.get(), err->write_end.get()); error != 0) {
      return start_failure(error);
    }
    // glibc reports a failed exec here, as the error number of posix_spawnp.
    if (int error =
            ::posix_spawnp(&pid, program, settings.actions(), settings.attributes(), argv, envp);
        error != 0) {
      return start_failure(error);
    }
  }
  note_running(pid);
  out->write_end.reset();
  err->write_end.reset();

  CliOutput output;
  auto drained = drain(out->read_end, err->read_end, output, deadline);
  if (drained && !wait_for_exit(pid, deadline)) {
    drained = std::unexpected(ChildFailure{ChildFailure::Stage::time_limit});
  }
  if (!drained) {
    // Closing our ends first lets a child blocked on a full pipe fail its
    // write instead of waiting out the grace period.
    out->read_end.reset();
    err->read_end.reset();
    stop_process_group(pid);
    return std::unexpected(drained.error());
  }
  forget_running(pid);
  output.exit_code = reap(pid);
  return output;
}

void stop_running_children() {
  const std::lock_guard lock(running_lock);
  for (pid_t pid : running_children) ::kill(-pid, SIGKILL);
}

}  // namespace vantle
