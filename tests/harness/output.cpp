#include "output.h"

#include <cstdio>
#include <string>

namespace vantle::harness {

void Output::line(const Json& object) {
  // Invalid UTF-8 from outside is replaced rather than aborting the dump.
  std::string text = object.dump(-1, ' ', false, Json::error_handler_t::replace);
  std::lock_guard hold(mutex_);
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

}  // namespace vantle::harness
