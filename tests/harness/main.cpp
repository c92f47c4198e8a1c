// vantle-harness: the application on a recording host, driven by JSON lines
// on stdin, every effect printed as a JSON line on stdout.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>
#include <utility>

#include "core/child_subreaper.h"
#include "core/process_hardening.h"
#include "core/secret_string.h"
#include "main_loop.h"
#include "output.h"
#include "recording_host.h"
#include "shell/app.h"

namespace vantle::harness {
namespace {

class Driver {
 public:
  Driver(Output& output, MainLoop& loop, RecordingHost& host, App& app)
      : output_(output), loop_(loop), host_(host), app_(app) {}

  void handle(std::string& line) {
    Json input;
    try {
      input = Json::parse(line);
    } catch (const Json::parse_error&) {
      wipe_string(line);
      std::fputs("vantle-harness: ignored a line that is not JSON\n", stderr);
      return;
    }
    // The line may carry a password; keep only the parsed form.
    wipe_string(line);
    if (!input.is_object()) return;

    if (input.contains("invoke")) return invoke(input);
    if (input.contains("sync")) return loop_.begin_sync();
    if (input.contains("clock")) return clock(input["clock"]);
    if (input.contains("refuse_shortcuts")) return refuse_shortcuts(input["refuse_shortcuts"]);
    if (input.contains("typing_outcome")) return typing_outcome(input["typing_outcome"]);
    if (input.contains("during_typing")) return during_typing(input["during_typing"]);
    if (input.contains("tray")) return tray(input["tray"]);
    if (input.contains("hotkey")) return hotkey(input["hotkey"]);
    if (input.contains("close")) return close(input["close"]);
    if (input.contains("destroy")) return destroy(input["destroy"]);
    if (input.contains("page")) return page(input);
    if (input.contains("screen") && input["screen"] == "lock") app_.on_screen_locked();
    if (input.contains("await")) return await_lines(input["await"]);
  }

 private:
  void invoke(Json& input) {
    if (!input["invoke"].is_string()) return;
    std::string name = input["invoke"].get<std::string>();
    Json args = input.contains("args") ? std::move(input["args"]) : Json::object();
    bool has_id = input.contains("id");
    Json id = has_id ? input["id"] : Json();
    app_.invoke(name, std::move(args), [this, name, has_id, id = std::move(id)](Outcome outcome) {
      Json out = Json::object();
      out["reply"] = name;
      if (has_id) out["id"] = id;
      if (outcome) {
        out["ok"] = std::move(*outcome);
      } else {
        out["err"] = std::move(outcome.error());
      }
      output_.line(out);
    });
  }

  void clock(const Json& change) {
    if (!change.is_object()) return;
    using Seconds = std::chrono::duration<double>;
    if (change.contains("wall") && change["wall"].is_number()) {
      auto at = std::chrono::system_clock::time_point(
          std::chrono::duration_cast<std::chrono::system_clock::duration>(
              Seconds(change["wall"].get<double>())));
      host_.adjustable_clock().freeze_wall(at);
    }
    if (change.contains("advance") && change["advance"].is_number()) {
      host_.adjustable_clock().advance(std::chrono::duration_cast<std::chrono::nanoseconds>(
          Seconds(change["advance"].get<double>())));
      host_.fire_due_timers();
    }
  }

  void refuse_shortcuts(const Json& list) {
    std::vector<std::string> refused;
    if (list.is_array()) {
      for (const auto& entry : list) {
        if (entry.is_string()) refused.push_back(entry.get<std::string>());
      }
    }
    host_.refuse_shortcuts(std::move(refused));
  }

  // What the desktop answers the next typing requests: {"stop": "focus_moved",
  // "typed": 1, "partial": true}; an unknown stop reads as none.
  void typing_outcome(const Json& what) {
    if (!what.is_object()) return;
    static const std::pair<const char*, TypingStop> stops[] = {
        {"unsupported", TypingStop::unsupported}, {"no_target", TypingStop::no_target},
        {"not_back", TypingStop::not_back},       {"focus_moved", TypingStop::focus_moved},
        {"refused", TypingStop::refused},
    };
    TypingOutcome outcome;
    for (const auto& [name, stop] : stops) {
      if (what.value("stop", std::string()) == name) outcome.stop = stop;
    }
    outcome.fields_typed = what.value("typed", std::size_t{0});
    outcome.partial = what.value("partial", false);
    outcome.detail = what.value("detail", std::string());
    host_.set_typing_outcome(std::move(outcome));
  }

  // {"after": 3, "then": <line>}: the line is handled once three keys of
  // a typing run are in, before the fourth is asked for.
  void during_typing(const Json& what) {
    if (!what.is_object() || !what.contains("then")) return;
    host_.interrupt_typing(what.value("after", std::size_t{0}), [this, line = what["then"].dump()] {
      std::string copy = line;
      handle(copy);
    });
  }

  void hotkey(const Json& what) {
    if (!what.is_string() || !host_.has_registered_shortcut()) return;
    if (what == "press") app_.on_hotkey(true);
    if (what == "release") app_.on_hotkey(false);
  }

  void tray(const Json& id) {
    if (id.is_string()) app_.on_tray_entry(id.get<std::string>());
  }

  void close(const Json& label) {
    if (!label.is_string() || !host_.window_exists(label.get<std::string>())) return;
    if (!app_.on_close_requested(label.get<std::string>())) destroy(label);
  }

  void destroy(const Json& label) {
    if (!label.is_string() || !host_.window_exists(label.get<std::string>())) return;
    host_.forget_window(label.get<std::string>());
    app_.on_window_destroyed(label.get<std::string>());
  }

  void page(const Json& input) {
    if (!input["page"].is_string() || !input.contains("op") || !input["op"].is_string()) return;
    const std::string label = input["page"].get<std::string>();
    const std::string op = input["op"].get<std::string>();
    if (op == "hide") host_.hide_window(label);
    if (op == "show") host_.show_window(label);
    if (op == "focus") host_.focus_window(label);
    // The page writes a copied secret to the clipboard, as the desktop host
    // lets it: refused once the session it read the secret in has ended.
    if (op == "copy") {
      if (!app_.copy_may_land()) return output_.line(Json{{"clipboard", "refused"}});
      output_.line(Json{{"clipboard", "write"}});
      app_.on_secret_copied();
    }
  }

  // Holds the driver (and the main thread) until the file has this many
  // lines, at most ten seconds: a test's way to act while a bw child runs.
  static void await_lines(const Json& what) {
    if (!what.is_object() || !what.contains("file") || !what["file"].is_string()) return;
    const std::string path = what["file"].get<std::string>();
    const auto wanted = what.value("lines", std::size_t{1});
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < give_up) {
      std::ifstream file(path);
      std::size_t lines = 0;
      for (std::string line; std::getline(file, line);) ++lines;
      if (lines >= wanted) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

  Output& output_;
  MainLoop& loop_;
  RecordingHost& host_;
  App& app_;
};

int run() {
  become_child_subreaper();
  // Hardened as the program is, so tests can check it from outside.
  if (auto hardened = harden_process(); !hardened) {
    std::fprintf(stderr, "vantle-harness: %s\n", hardened.error().c_str());
  }
  Output output;
  MainLoop loop;
  RecordingHost host(output, loop);
  App app(host);
  Driver driver(output, loop, host, app);

  if (auto started = app.start(); !started) {
    std::fprintf(stderr, "vantle-harness: the application could not start: %s\n",
                 started.error().c_str());
    return 1;
  }
  output.line(Json{{"ready", true}});

  std::thread reader([&loop] {
    std::string line;
    while (std::getline(std::cin, line)) {
      loop.push_line(std::move(line));
      line = std::string();
    }
    loop.end_of_input();
  });
  reader.detach();

  auto exit_code = loop.run([&driver](std::string& line) { driver.handle(line); },
                            [&output] {
                              output.line(Json{{"synced", true}});
                            });
  int code = exit_code.value_or(0);
  if (exit_code) output.line(Json{{"exit", code}});
  std::fflush(stdout);
  // Workers may still be blocked on child processes; leave without unwinding
  // them, but not without stopping every bw process of ours.
  App::stop_running_children();
  _exit(code);
}

}  // namespace
}  // namespace vantle::harness

int main() { return vantle::harness::run(); }
