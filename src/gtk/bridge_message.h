// The messages a page sends through its "vantle" handler, decoded from
// JSON, and the envelope every answer travels in (docs/bridge.md).
#pragma once

#include <expected>
#include <string>
#include <variant>

#include "core/json.h"
#include "host/reply.h"

namespace vantle {

struct InvokeMessage {
  std::string command;
  Json args;
};
struct EmitMessage {
  std::string event;
  Json payload;
};
struct HostMessage {
  std::string operation;
  Json args;
};
struct ReadyMessage {};

using BridgeMessage = std::variant<InvokeMessage, EmitMessage, HostMessage, ReadyMessage>;

// The refusal text when `message` is not one of the four shapes.
std::expected<BridgeMessage, std::string> parse_bridge_message(Json message);

// {"ok": value} or {"err": value}.
Json envelope_of(Outcome outcome);

}  // namespace vantle
