// What `bw serve` answers: a JSON object {"success": bool, "message"?: text,
// "data": ...}, with HTTP 200 when it succeeded and 400 when it did not.
// Anything else (another status, a body that is not such an object, a
// success that disagrees with the status) is no answer of the CLI: the
// resident client then stops that serve and asks a child instead.
#pragma once

#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "bw/serve_http.h"
#include "core/secret_string.h"

namespace vantle {

struct ServeReply {
  bool success = false;
  std::string message;  // empty when there is none
  SecretString body;    // the whole JSON text, for the members of `data`
};

// The reply, or what was wrong with the answer (never any of its content).
std::expected<ServeReply, std::string> read_serve_reply(HttpAnswer answer);

// The text of the value at `path` (member names, outermost first) in the
// JSON text `json`, which must be well formed; nullopt when a name is
// missing or a value on the way is no object.
std::optional<std::string_view> json_member_text(std::string_view json,
                                                 std::span<const std::string_view> path);

// The decoded content of a JSON string value's text; nullopt when it is not
// a string.
std::optional<SecretString> json_string_value(std::string_view value_text);

// Whether the JSON text is an array without elements ("[]", spaces allowed).
bool lists_nothing(std::string_view json);

}  // namespace vantle
