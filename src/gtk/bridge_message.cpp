/*
 * Decodes a page's JSON text into one of four typed messages and wraps results for the way back.
 * The size is checked first, then the text is parsed, then "kind" selects which other fields are
 * required. Each refusal is returned as a text, and the first problem found ends the decoding.
 */
#include "gtk/bridge_message.h"

#include <optional>
#include <utility>

#include "core/json_document.h"

namespace vantle {
namespace {

// Absent or null arguments count as none; anything else must be an object.
std::expected<Json, std::string> args_of(Json& message) {
  // The object is moved out of the message, so "args" must not be read from it again afterwards.
  auto found = message.find("args");
  if (found == message.end() || found->is_null()) return Json::object();
  if (!found->is_object()) return std::unexpected(std::string("args must be an object"));
  return std::move(*found);
}

// A missing field, a value of another type and an empty string all give the same refusal, for
// example "cmd must be a non-empty text".
std::expected<std::string, std::string> text_field(const Json& message, const char* name) {
  auto found = message.find(name);
  if (found == message.end() || !found->is_string() ||
      found->get_ref<const std::string&>().empty()) {
    return std::unexpected(std::string(name) + " must be a non-empty text");
  }
  return found->get<std::string>();
}

}  // namespace

std::expected<BridgeMessage, std::string> parse_bridge_message(Json message) {
  if (!message.is_object()) return std::unexpected(std::string("message must be an object"));
  auto kind = text_field(message, "kind");
  if (!kind) return std::unexpected(kind.error());

  // A ready message carries nothing, so further fields beside "kind" are ignored.
  if (*kind == "ready") return ReadyMessage{};
  if (*kind == "invoke") {
    auto command = text_field(message, "cmd");
    if (!command) return std::unexpected(command.error());
    auto args = args_of(message);
    if (!args) return std::unexpected(args.error());
    return InvokeMessage{std::move(*command), std::move(*args)};
  }
  if (*kind == "emit") {
    auto event = text_field(message, "event");
    if (!event) return std::unexpected(event.error());
    auto payload = message.find("payload");
    // Unlike args, a payload may be JSON of whatever type, and a missing one becomes null.
    return EmitMessage{std::move(*event),
                       payload == message.end() ? Json(nullptr) : std::move(*payload)};
  }
  if (*kind == "host") {
    auto operation = text_field(message, "op");
    if (!operation) return std::unexpected(operation.error());
    auto args = args_of(message);
    if (!args) return std::unexpected(args.error());
    return HostMessage{std::move(*operation), std::move(*args)};
  }
  return std::unexpected("unknown message kind " + *kind);
}

std::expected<BridgeMessage, std::string> read_bridge_message(std::string_view text) {
  // Exactly 65536 bytes still pass; 65537 are refused without parsing.
  if (text.size() > MAX_BRIDGE_MESSAGE_BYTES) {
    return std::unexpected("message is larger than " + std::to_string(MAX_BRIDGE_MESSAGE_BYTES) +
                           " bytes");
  }
  std::optional<Json> parsed = parse_json_document(text);
  // Text that is not JSON is passed on as a null value, which the object check in
  // parse_bridge_message refuses.
  return parse_bridge_message(parsed ? std::move(*parsed) : Json());
}

Json envelope_of(Outcome outcome) {
  Json envelope = Json::object();
  // Exactly one of the two keys is set, so a null result still shows as success through the
  // presence of "ok".
  if (outcome) {
    envelope["ok"] = std::move(*outcome);
  } else {
    envelope["err"] = std::move(outcome.error());
  }
  return envelope;
}

}  // namespace vantle
