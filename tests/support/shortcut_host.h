// A Host for unit tests of the global hotkey: it keeps the set of registered
// accelerators, logs every register and unregister call in order, refuses
// texts the shared accelerator grammar rejects and any listed as held by
// another program (ASCII case ignored), and keeps the events sent to pages.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "core/text.h"
#include "host/accelerator.h"
#include "support/inert_host.h"

namespace vantle::testing {

class ShortcutHost final : public InertHost {
 public:
  bool register_shortcut(std::string_view accelerator) override {
    bool held_elsewhere = std::ranges::any_of(refused, [accelerator](const std::string& held) {
      return equals_ignoring_ascii_case(held, accelerator);
    });
    bool ok = !held_elsewhere && parse_accelerator(accelerator).has_value();
    calls.push_back(std::string(ok ? "register " : "refuse ") + std::string(accelerator));
    if (ok) registered.emplace_back(accelerator);
    return ok;
  }

  void unregister_shortcut(std::string_view accelerator) override {
    calls.push_back("unregister " + std::string(accelerator));
    std::erase(registered, std::string(accelerator));
  }

  ShortcutStatus shortcut_status() override { return status; }

  void emit(std::string_view event, const Json& payload) override {
    events.push_back(Json{{"event", event}, {"payload", payload}});
  }

  bool is_registered(std::string_view accelerator) const {
    return std::ranges::find(registered, accelerator) != registered.end();
  }

  // Accelerators another program holds.
  std::vector<std::string> refused;
  ShortcutStatus status{ShortcutServiceKind::x11_grab, {}, {}};
  // Currently registered, in registration order; a text registered twice
  // without release appears twice.
  std::vector<std::string> registered;
  // "register X", "refuse X" and "unregister X", in call order.
  std::vector<std::string> calls;
  // {"event": name, "payload": value}, in the order sent.
  std::vector<Json> events;
};

}  // namespace vantle::testing
