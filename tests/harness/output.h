// The harness's only writer to stdout: one compact JSON object per line,
// whole lines only, from any thread.
#pragma once

#include <mutex>

#include "core/json.h"

namespace vantle::harness {

class Output {
 public:
  void line(const Json& object);

 private:
  std::mutex mutex_;
};

}  // namespace vantle::harness
