// One running `bw serve`, reachable only by us: it is started with its end
// of a socketpair() as `--hostname fd+connected://3`, so it binds no port and
// no path, and the one connection it has is ours. When that connection
// drops, this serve is done. It is stopped (and reaped) when destroyed.
#pragma once

#include <chrono>
#include <expected>
#include <memory>
#include <span>
#include <string>

#include "bw/child_environment.h"
#include "bw/child_process.h"
#include "bw/progress_watch.h"
#include "bw/serve_http.h"
#include "core/command_error.h"

namespace vantle {

class ResidentServe {
 public:
  // Starts `bw serve` with `added_env` (the session key of a session it
  // should serve unlocked); it reads its first request once it is up.
  static Result<std::unique_ptr<ResidentServe>> start(std::span<const EnvPair> added_env);

  ~ResidentServe();
  ResidentServe(const ResidentServe&) = delete;
  ResidentServe& operator=(const ResidentServe&) = delete;

  // Sends one request and reads its answer, given up when serve neither
  // takes nor sends bytes nor works for `limits.no_progress`, or at
  // `limits.ceiling`. Fails with what went wrong (never any content); the
  // connection is then unusable.
  std::expected<HttpAnswer, std::string> exchange(const SecretString& request, ChildLimits limits,
                                                  std::size_t body_cap);

  [[nodiscard]] bool usable() const;

 private:
  ResidentServe(ResidentChild child, int socket_fd)
      : child_(std::move(child)), socket_(socket_fd) {}

  ResidentChild child_;
  int socket_ = -1;
  bool broken_ = false;
};

}  // namespace vantle
