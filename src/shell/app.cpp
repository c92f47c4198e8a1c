#include "shell/app.h"

#include <string>
#include <utility>


namespace vantle {

App::App(Host& host) : host_(host), dispatcher_(host) { register_commands(); }

void App::register_commands() {}

void App::setup() {}

void App::invoke(std::string_view name, Json args, std::string_view window, Reply reply) {
  dispatcher_.dispatch(name, std::move(args), CallContext{std::string(window)}, std::move(reply));
}

}  // namespace vantle
