#include "core/process_hardening.h"

#include <sys/prctl.h>
#include <sys/resource.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>

namespace vantle {
namespace {

// The signals whose default action writes a core.
constexpr std::array CORE_SIGNALS{SIGABRT, SIGBUS, SIGFPE,  SIGILL,  SIGQUIT,
                                  SIGSEGV, SIGSYS, SIGTRAP, SIGXCPU, SIGXFSZ};

// What each of them did before, so a sanitizer's or debugger's report still
// comes after ours.
std::array<struct sigaction, NSIG> previous_actions{};

// The core limits before the first hardening, written once at start,
// before any thread or child.
rlimit users_limit{};
bool users_core_limit_known = false;

void on_core_signal(int signal, siginfo_t* info, void* context) {
  // A process that is not dumpable gets no core from the kernel at all.
  prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
  const struct sigaction& previous = previous_actions[static_cast<std::size_t>(signal)];
  if ((previous.sa_flags & SA_SIGINFO) != 0) {
    previous.sa_sigaction(signal, info, context);
    return;
  }
  if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN) {
    previous.sa_handler(signal);
    return;
  }
  // Back to the old action; the signal is blocked while this runs, so a
  // raised one is taken as soon as the handler returns.
  sigaction(signal, &previous, nullptr);
  if (previous.sa_handler == SIG_DFL) raise(signal);
}

}  // namespace

std::expected<void, std::string> harden_process() {
  rlimit before{};
  if (getrlimit(RLIMIT_CORE, &before) != 0) {
    return std::unexpected(std::string("cannot read the core limit: ") + std::strerror(errno));
  }
  if (!users_core_limit_known) {
    users_limit = before;
    users_core_limit_known = true;
  }
  const rlimit no_core{0, before.rlim_max};
  if (setrlimit(RLIMIT_CORE, &no_core) != 0) {
    return std::unexpected(std::string("cannot turn core files off: ") + std::strerror(errno));
  }
  struct sigaction action {};
  action.sa_sigaction = on_core_signal;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  for (int signal : CORE_SIGNALS) {
    struct sigaction current {};
    sigaction(signal, nullptr, &current);
    if ((current.sa_flags & SA_SIGINFO) != 0 && current.sa_sigaction == on_core_signal) continue;
    if (sigaction(signal, &action, &previous_actions[static_cast<std::size_t>(signal)]) != 0) {
      return std::unexpected(std::string("cannot watch for crashes: ") + std::strerror(errno));
    }
  }
  return {};
}

rlimit users_core_limit() {
  if (users_core_limit_known) return users_limit;
  rlimit now{};
  (void)getrlimit(RLIMIT_CORE, &now);
  return now;
}

void remember_users_core_limit(const rlimit& limit) {
  users_limit = limit;
  users_core_limit_known = true;
}

void restore_users_core_limit() {
  if (users_core_limit_known) (void)setrlimit(RLIMIT_CORE, &users_limit);
}

}  // namespace vantle
