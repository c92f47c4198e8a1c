// The command table and the one entry point through which every page call
// passes: exact name match, argument decoding, then the job on the main
// thread or on a worker, answered exactly once on the main thread.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "command/command.h"
#include "host/host.h"

namespace vantle {

class Dispatcher {
 public:
  explicit Dispatcher(Host& host) : host_(host) {}

  void add(Command command);

  // Must be called on the main thread; `reply` is always called there.
  void dispatch(std::string_view name, Json args, Reply reply);

 private:
  Host& host_;
  std::map<std::string, Command, std::less<>> commands_;
};

}  // namespace vantle
