// The messages a page sends through its "vantle" handler, decoded from
// JSON, and the envelope every answer travels in (docs/bridge.md).
#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>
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

// Pages send a few kilobytes at most; a larger message is refused before it
// is read, so a page cannot keep the window thread busy in the reader.
inline constexpr std::size_t MAX_BRIDGE_MESSAGE_BYTES = 64 * 1024;

// The refusal text when `message` is not one of the four shapes.
std::expected<BridgeMessage, std::string> parse_bridge_message(Json message);

// The message read from its JSON text (without leaving copies of its
// strings), or the refusal text: too large, not JSON, or not one of the shapes.
std::expected<BridgeMessage, std::string> read_bridge_message(std::string_view text);

// {"ok": value} or {"err": value}.
Json envelope_of(Outcome outcome);

}  // namespace vantle
