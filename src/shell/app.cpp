#include "shell/app.h"

#include <string>
#include <utility>

#include "bw/check.h"

namespace vantle {

App::App(Host& host)
    : host_(host),
      dispatcher_(host),
      bw_context_{SessionRecords{session_, snapshot_, host.clock(), [this] { empty_vault_cache(); }},
                  flags_, [this] { return read_session_ttl_min(preferences_); }, host} {
  register_commands();
}

void App::register_commands() {
  register_bw_check_command(dispatcher_);
  register_bw_commands(dispatcher_, bw_context_);
  register_flag_commands(dispatcher_, flags_);
}

void App::empty_vault_cache() {}

void App::setup() {
  flags_ = read_app_flags();
  *preferences_.lock() = load_preferences(process_environment);
}

void App::invoke(std::string_view name, Json args, std::string_view window, Reply reply) {
  dispatcher_.dispatch(name, std::move(args), CallContext{std::string(window)}, std::move(reply));
}

}  // namespace vantle
