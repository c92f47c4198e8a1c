// The application: its state records, the command table and the reactions to
// desktop events, all running against a Host. Both the desktop build and the
// harness construct exactly this object.
#pragma once

#include <string_view>

#include "host/host.h"
#include "shell/dispatcher.h"

namespace vantle {

class App {
 public:
  explicit App(Host& host);

  // The one-time setup step, run on the main thread before any call.
  void setup();

  // A call from the page in `window`; `reply` is called once, on the main thread.
  void invoke(std::string_view name, Json args, std::string_view window, Reply reply);

  Dispatcher& dispatcher() { return dispatcher_; }

 private:
  void register_commands();

  Host& host_;
  Dispatcher dispatcher_;
};

}  // namespace vantle
