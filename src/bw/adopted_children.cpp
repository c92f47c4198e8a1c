#include "bw/adopted_children.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "bw/process_stat.h"
#include "core/secret_string.h"

namespace vantle {
namespace {

using SteadyClock = std::chrono::steady_clock;
// What a stopped child leaves behind comes to us in turn; this many rounds
// reach far deeper than any real tool nests its helpers.
constexpr int MARKED_ROUNDS = 16;
// How long a child whose environment is gone gets to finish leaving.
constexpr std::chrono::milliseconds ENDING_WAIT{50};
// How long a marked child gets to be gone after SIGKILL.
constexpr std::chrono::milliseconds KILL_WAIT{1000};
// How long a child gets to finish an exec, and how often it is looked at.
constexpr std::chrono::milliseconds EXEC_WAIT{1000};
constexpr std::chrono::milliseconds EXEC_POLL{2};

// Through syscall(): glibc 2.36 declares its wrappers without C linkage.
int open_pidfd(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }

class PidFd {
 public:
  explicit PidFd(pid_t pid) : fd_(open_pidfd(pid)) {}
  ~PidFd() {
    if (fd_ >= 0) ::close(fd_);
  }
  PidFd(const PidFd&) = delete;
  PidFd& operator=(const PidFd&) = delete;

  [[nodiscard]] bool is_open() const { return fd_ >= 0; }
  // True once the process has ended (a zombie counts), waiting up to `wait`.
  [[nodiscard]] bool ended(std::chrono::milliseconds wait = {}) const {
    pollfd watched{fd_, POLLIN, 0};
    return ::poll(&watched, 1, static_cast<int>(wait.count())) > 0;
  }
  void kill() const { ::syscall(SYS_pidfd_send_signal, fd_, SIGKILL, nullptr, 0); }
  // Reaps the process if it is our child and has ended; nothing when it
  // is still running or someone else reaped it.
  void reap() const {
    siginfo_t info{};
    while (::waitid(P_PIDFD, static_cast<id_t>(fd_), &info, WEXITED | WNOHANG) != 0 &&
           errno == EINTR) {
    }
  }

 private:
  int fd_;
};

std::mutex hook_lock;
std::function<void(pid_t)> before_marked_child_stopped;

void run_hook(pid_t pid) {
  std::function<void(pid_t)> hook;
  {
    const std::lock_guard lock(hook_lock);
    hook = before_marked_child_stopped;
  }
  if (hook) hook(pid);
}

// The children of every thread of ours: a child belongs to the thread that
// started it, an adopted one to the first thread still alive.
std::vector<pid_t> our_children() {
  std::vector<pid_t> children;
  DIR* tasks = ::opendir("/proc/self/task");
  if (tasks == nullptr) return children;
  while (const dirent* entry = ::readdir(tasks)) {
    if (entry->d_name[0] == '.') continue;
    const std::string path = "/proc/self/task/" + std::string(entry->d_name) + "/children";
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    std::string text;
    std::array<char, 512> chunk;
    for (ssize_t count; (count = ::read(fd, chunk.data(), chunk.size())) > 0;) {
      text.append(chunk.data(), static_cast<std::size_t>(count));
    }
    ::close(fd);
    const char* at = text.data();
    const char* end = text.data() + text.size();
    while (at < end) {
      pid_t pid = 0;
      const auto [next, error] = std::from_chars(at, end, pid);
      if (error == std::errc()) children.push_back(pid);
      at = next + 1;
    }
  }
  ::closedir(tasks);
  return children;
}

// The NUL-separated environment of `pid`; nothing when it cannot be opened.
// Environments can hold secrets, so the buffers are wiped.
std::optional<SecretString> read_environment(pid_t pid) {
  const std::string path = "/proc/" + std::to_string(pid) + "/environ";
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  SecretString text;
  std::array<char, 4096> chunk;
  for (ssize_t count; (count = ::read(fd, chunk.data(), chunk.size())) > 0;) {
    text.append(std::string_view(chunk.data(), static_cast<std::size_t>(count)));
  }
  ::close(fd);
  wipe_bytes(chunk.data(), chunk.size());
  return text;
}

bool has_marked_entry(std::string_view environment,
                      const std::function<bool(std::string_view)>& marked) {
  while (!environment.empty()) {
    const std::size_t end = environment.find('\0');
    if (marked(environment.substr(0, end))) return true;
    if (end == std::string_view::npos) break;
    environment.remove_prefix(end + 1);
  }
  return false;
}

// Whether the environment of `pid` has an entry `marked` accepts; nothing
// when it cannot be read, or the process ends or stays without one for
// EXEC_WAIT. Between the two halves of an exec a process shows an empty
// environment for a moment, so an empty one is read again until it is in
// place: otherwise a marked process that runs program after program could
// slip through.
std::optional<bool> environment_is_marked(pid_t pid, const PidFd& process,
                                          const std::function<bool(std::string_view)>& marked) {
  const auto deadline = SteadyClock::now() + EXEC_WAIT;
  bool read_once_in_place = false;
  for (;;) {
    const auto environment = read_environment(pid);
    if (!environment) return std::nullopt;
    if (!environment->empty()) return has_marked_entry(environment->view(), marked);
    const auto stat = read_process_stat(pid);
    if (!stat) return std::nullopt;
    if (stat->has_environment) {
      // In place now; the read before may have begun before the exec.
      if (read_once_in_place) return false;
      read_once_in_place = true;
      continue;
    }
    if (process.ended() || SteadyClock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(EXEC_POLL);
  }
}

enum class Found { other, stopped, ending };

// Stops one child if it is a marked one.
Found stop_if_marked(pid_t pid, const std::function<bool(std::string_view)>& marked) {
  // Opened first: whatever is read below belongs to the process this names
  // as long as that process has not ended by the time the reading is done.
  const PidFd process(pid);
  if (!process.is_open()) return Found::other;
  const auto stat = read_process_stat(pid);
  if (!stat || stat->parent != ::getpid() || stat->state == 'Z') return Found::other;
  const auto is_marked = environment_is_marked(pid, process, marked);
  if (!is_marked) {
    // On its way out, what it started is handed to us only once it is
    // gone: a caller looks again then.
    return process.ended(ENDING_WAIT) ? Found::ending : Found::other;
  }
  // Ended while we looked: what we read may have been another's.
  if (!*is_marked || process.ended()) return Found::other;
  run_hook(pid);
  process.kill();
  // One stuck in the kernel may take a while to go: it is then reaped by a
  // later sweep, as an abandoned child, instead of holding the bw lane.
  if (process.ended(KILL_WAIT)) process.reap();
  return Found::stopped;
}

}  // namespace

void stop_marked_children(const std::function<bool(std::string_view entry)>& marked,
                          const std::set<pid_t>& owned) {
  for (int round = 0; round < MARKED_ROUNDS; ++round) {
    bool look_again = false;
    for (pid_t pid : our_children()) {
      if (!owned.contains(pid) && stop_if_marked(pid, marked) != Found::other) look_again = true;
    }
    if (!look_again) return;
  }
}

void reap_abandoned_children(const std::set<pid_t>& owned, std::chrono::milliseconds grace) {
  static std::mutex lock;
  // Zombies of ours seen at an earlier sweep: pid → (start time, first seen).
  static std::map<pid_t, std::pair<unsigned long long, SteadyClock::time_point>> seen;
  const std::lock_guard hold(lock);
  const auto now = SteadyClock::now();
  std::map<pid_t, std::pair<unsigned long long, SteadyClock::time_point>> still;
  for (pid_t pid : our_children()) {
    if (owned.contains(pid)) continue;
    const auto stat = read_process_stat(pid);
    if (!stat || stat->state != 'Z' || stat->parent != ::getpid()) continue;
    const auto found = seen.find(pid);
    const bool seen_before = found != seen.end() && found->second.first == stat->start_time;
    const auto first_seen = seen_before ? found->second.second : now;
    if (seen_before && now - first_seen >= grace) {
      // Without waiting: should the number have been reaped and taken
      // since, the process the pidfd names is still running.
      const PidFd process(pid);
      if (process.is_open()) process.reap();
      continue;
    }
    still.emplace(pid, std::pair{stat->start_time, first_seen});
  }
  seen = std::move(still);
}

void set_before_marked_child_stopped(std::function<void(pid_t)> hook) {
  const std::lock_guard lock(hook_lock);
  before_marked_child_stopped = std::move(hook);
}

}  // namespace vantle
