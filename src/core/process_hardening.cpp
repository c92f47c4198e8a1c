#include "core/process_hardening.h"

#include <sys/prctl.h>
#include <sys/resource.h>

#include <cerrno>
#include <cstring>

namespace vantle {

std::expected<void, std::string> harden_process() {
  const rlimit no_core{0, 0};
  if (setrlimit(RLIMIT_CORE, &no_core) != 0) {
    return std::unexpected(std::string("cannot turn core files off: ") + std::strerror(errno));
  }
  if (prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) != 0) {
    return std::unexpected(std::string("cannot make the process undumpable: ") +
                           std::strerror(errno));
  }
  return {};
}

}  // namespace vantle
