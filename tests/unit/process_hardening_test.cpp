// The running program writes no core file, stays visible to the desktop
// portal of its own user, becomes undumpable as it crashes, still reads its
// own /proc entries, and gives a program it starts for the user (a browser)
// the user's core limits back.
#include "core/process_hardening.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "core/paths.h"
#include "support/harness_run.h"

namespace vantle {
namespace {

constexpr uid_t OTHER_UID = 65534;

// A limit as /proc/PID/limits shows it.
std::string shown(rlim_t limit) {
  return limit == RLIM_INFINITY ? "unlimited" : std::to_string(limit);
}

std::string limits_line(pid_t pid, const std::string& name) {
  std::ifstream limits("/proc/" + std::to_string(pid) + "/limits");
  std::string line;
  while (std::getline(limits, line)) {
    if (line.rfind(name, 0) == 0) return line;
  }
  return "";
}

// The kernel hands the /proc entries of a process that is not dumpable to
// root; the desktop portal, running as the program's own user, must open
// /proc/PID/root to answer it at all. As root the harness and the look run
// as another user, as on a desktop.
TEST(ProcessHardening, TheRunningHarnessHasNoCoreLimitAndItsUserMayLookAtIt) {
  const uid_t user = geteuid() == 0 ? OTHER_UID : geteuid();
  testing::TestHome home;
  const bool as_root = geteuid() == 0;
  if (as_root) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(home.root())) {
      ASSERT_EQ(lchown(entry.path().c_str(), OTHER_UID, OTHER_UID), 0) << entry.path();
    }
    ASSERT_EQ(chown(home.root().c_str(), OTHER_UID, OTHER_UID), 0);
  }
  std::vector<std::string> env_texts;
  for (const auto& [name, value] : home.environment()) env_texts.push_back(name + "=" + value);
  std::vector<char*> envp;
  for (auto& text : env_texts) envp.push_back(text.data());
  envp.push_back(nullptr);

  int in_pipe[2];
  int out_pipe[2];
  ASSERT_EQ(pipe2(in_pipe, O_CLOEXEC), 0);
  ASSERT_EQ(pipe2(out_pipe, O_CLOEXEC), 0);
  std::string program = VANTLE_HARNESS;
  char* argv[] = {program.data(), nullptr};
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    dup2(in_pipe[0], 0);
    dup2(out_pipe[1], 1);
    if (as_root && (setgid(OTHER_UID) != 0 || setuid(OTHER_UID) != 0)) _exit(126);
    execve(program.c_str(), argv, envp.data());
    _exit(127);
  }
  close(in_pipe[0]);
  close(out_pipe[1]);
  std::string output;
  char buffer[4096];
  ssize_t n = 0;
  while (output.find(R"({"ready":true})") == std::string::npos &&
         (n = read(out_pipe[0], buffer, sizeof buffer)) > 0) {
    output.append(buffer, static_cast<std::size_t>(n));
  }
  ASSERT_NE(output.find(R"({"ready":true})"), std::string::npos) << output;

  const std::string core = limits_line(pid, "Max core file size");
  std::istringstream fields(core.substr(std::string("Max core file size").size()));
  std::string soft;
  std::string hard;
  fields >> soft >> hard;
  rlimit users{};
  ASSERT_EQ(getrlimit(RLIMIT_CORE, &users), 0);
  EXPECT_EQ(soft, "0") << core;
  EXPECT_EQ(hard, shown(users.rlim_max)) << core << ": the user's hard limit stays";
  struct stat status {};
  ASSERT_EQ(stat(("/proc/" + std::to_string(pid) + "/status").c_str(), &status), 0);
  EXPECT_EQ(status.st_uid, user) << "the harness is not dumpable";
  const std::string root_link = "/proc/" + std::to_string(pid) + "/root";
  const pid_t look = fork();
  ASSERT_GE(look, 0);
  if (look == 0) {
    if (as_root && (setgid(OTHER_UID) != 0 || setuid(OTHER_UID) != 0)) _exit(126);
    _exit(open(root_link.c_str(), O_PATH | O_CLOEXEC) >= 0 ? 0 : 1);
  }
  int look_status = 0;
  waitpid(look, &look_status, 0);
  EXPECT_TRUE(WIFEXITED(look_status) && WEXITSTATUS(look_status) == 0)
      << "a process of the same user cannot open " << root_link << ": " << look_status;

  close(in_pipe[1]);
  while (read(out_pipe[0], buffer, sizeof buffer) > 0) {
  }
  close(out_pipe[0]);
  int exit_status = 0;
  waitpid(pid, &exit_status, 0);
  EXPECT_TRUE(WIFEXITED(exit_status) && WEXITSTATUS(exit_status) == 0) << exit_status;
}

// Launch at login writes the program's path as /proc/self/exe names it.
TEST(ProcessHardening, AHardenedProcessStillReadsItsOwnProgramPath) {
  char expected[4096] = {};
  ASSERT_GT(readlink(std::string(RUNNING_PROGRAM_LINK).c_str(), expected, sizeof expected - 1), 0);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (prctl(PR_GET_DUMPABLE) != 1) _exit(2);
    rlimit users{};
    rlimit core{};
    if (getrlimit(RLIMIT_CORE, &users) != 0 || !harden_process()) _exit(1);
    if (getrlimit(RLIMIT_CORE, &core) != 0 || core.rlim_cur != 0 || core.rlim_max != users.rlim_max)
      _exit(3);
    char path[4096] = {};
    if (readlink(std::string(RUNNING_PROGRAM_LINK).c_str(), path, sizeof path - 1) <= 0) _exit(4);
    _exit(std::string(path) == expected ? 0 : 5);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1 not hardened, 2 not dumpable, 3 core limit, 4/5 path";
}

// What the user had before the first hardening comes back, whatever came
// between; a second hardening does not take the 0 for the user's.
TEST(ProcessHardening, TheUsersCoreLimitComesBackForTheirPrograms) {
  rlimit users{};
  ASSERT_EQ(getrlimit(RLIMIT_CORE, &users), 0);
  if (users.rlim_max == 0) GTEST_SKIP() << "a hard core limit of 0 leaves nothing to give back";
  const rlim_t soft = users.rlim_max == RLIM_INFINITY ? 1 << 20 : users.rlim_max;
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    const rlimit chosen{soft, users.rlim_max};
    if (setrlimit(RLIMIT_CORE, &chosen) != 0) _exit(1);
    if (!harden_process() || !harden_process()) _exit(2);
    rlimit core{};
    if (getrlimit(RLIMIT_CORE, &core) != 0 || core.rlim_cur != 0) _exit(3);
    restore_users_core_limit();
    if (getrlimit(RLIMIT_CORE, &core) != 0) _exit(4);
    _exit(core.rlim_cur == soft && core.rlim_max == users.rlim_max ? 0 : 5);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1 set, 2 hardened, 3 lowered, 4 read, 5 not the user's";
}

// A crash clears the dumpable flag before anything else sees the signal:
// the handler that was there before (here one that reports the flag, as a
// sanitizer's would run) comes second, and a second hardening does not
// stack the handler on itself.
TEST(ProcessHardening, ACrashMakesTheProcessUndumpableBeforeThePreviousHandlerRuns) {
  for (int signal : {SIGSEGV, SIGABRT, SIGBUS}) {
    int report[2];
    ASSERT_EQ(pipe(report), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      static int report_fd = -1;
      report_fd = report[1];
      struct sigaction reporter {};
      reporter.sa_handler = [](int) {
        const char dumpable = static_cast<char>('0' + prctl(PR_GET_DUMPABLE));
        (void)!write(report_fd, &dumpable, 1);
        _exit(0);
      };
      sigaction(signal, &reporter, nullptr);
      if (!harden_process() || !harden_process()) _exit(1);
      raise(signal);
      _exit(2);
    }
    close(report[1]);
    char dumpable = '?';
    EXPECT_EQ(read(report[0], &dumpable, 1), 1) << "signal " << signal;
    close(report[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "signal " << signal;
    EXPECT_EQ(dumpable, '0') << "signal " << signal;
  }
}

// Without a handler before it, the signal still ends the process as it would
// have.
TEST(ProcessHardening, ACrashStillEndsTheProcessByItsSignal) {
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    signal(SIGABRT, SIG_DFL);
    if (!harden_process()) _exit(1);
    abort();
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(WTERMSIG(status), SIGABRT);
  EXPECT_FALSE(WCOREDUMP(status));
}

}  // namespace
}  // namespace vantle
