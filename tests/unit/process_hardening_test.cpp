// The running program writes no core file and is not dumpable, and still
// reads its own /proc entries.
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

std::string limits_line(pid_t pid, const std::string& name) {
  std::ifstream limits("/proc/" + std::to_string(pid) + "/limits");
  std::string line;
  while (std::getline(limits, line)) {
    if (line.rfind(name, 0) == 0) return line;
  }
  return "";
}

// The kernel hands the /proc entries of a process that is not dumpable to
// root; a dumpable one's belong to its own user. As root the harness runs as
// another user so the difference shows.
TEST(ProcessHardening, TheRunningHarnessHasNoCoreLimitAndIsNotDumpable) {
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
  EXPECT_EQ(soft, "0") << core;
  EXPECT_EQ(hard, "0") << core;
  struct stat status {};
  ASSERT_EQ(stat(("/proc/" + std::to_string(pid) + "/status").c_str(), &status), 0);
  EXPECT_EQ(status.st_uid, 0u) << "the harness is still dumpable";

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
    if (!harden_process()) _exit(1);
    if (prctl(PR_GET_DUMPABLE) != 0) _exit(2);
    rlimit core{};
    if (getrlimit(RLIMIT_CORE, &core) != 0 || core.rlim_cur != 0 || core.rlim_max != 0) _exit(3);
    char path[4096] = {};
    if (readlink(std::string(RUNNING_PROGRAM_LINK).c_str(), path, sizeof path - 1) <= 0) _exit(4);
    _exit(std::string(path) == expected ? 0 : 5);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1 not hardened, 2 dumpable, 3 core limit, 4/5 path";
}

}  // namespace
}  // namespace vantle
