/*
 * Checks a whole HTTP answer from serve and cuts single values out of its JSON text without
 * building a tree. read_serve_reply first refuses statuses other than 200 and 400, then has
 * read_json prove the body well formed, and only then scans the raw text with json_member_text.
 * That scan goes from one object into the next through member, which finds where each key and
 * value ends and returns views into the caller's text. json_string_value decodes the raw text of a
 * string, both for the keys compared and for the message.
 */
#include "bw/serve_answer.h"

#include <array>

#include "core/json_event_reader.h"
#include "core/text.h"

namespace vantle {
namespace {

constexpr int HTTP_OK = 200;
constexpr int HTTP_BAD_REQUEST = 400;

// Reads nothing: well-formedness is all read_json is asked for.
class NoEvents final : public JsonEvents {
 public:
  void start_object() override {}
  void end_object() override {}
  void start_array() override {}
  void end_array() override {}
  void key(std::string_view) override {}
  void string(std::string_view) override {}
  void non_negative_integer(std::uint64_t) override {}
  void other_scalar() override {}
};

// Keeps the one string a value text is, when it is one.
class OneString final : public JsonEvents {
 public:
  // The opening bracket is reported before what it holds, so other_ is already set when an inner
  // string arrives: ["a"] gives nullopt, not a.
  void start_object() override { other_ = true; }
  void end_object() override {}
  void start_array() override { other_ = true; }
  void end_array() override {}
  void key(std::string_view) override {}
  void string(std::string_view text) override {
    if (!other_) value_ = SecretString(text);
  }
  void non_negative_integer(std::uint64_t) override { other_ = true; }
  void other_scalar() override { other_ = true; }

  std::optional<SecretString> take() { return other_ ? std::nullopt : std::move(value_); }

 private:
  bool other_ = false;
  std::optional<SecretString> value_;
};

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Returns text.size() when only space is left, so callers compare the result with the size before
// they index.
std::size_t skip_space(std::string_view text, std::size_t at) {
  while (at < text.size() && is_space(text[at])) ++at;
  return at;
}

// Where the string starting at `at` (its opening quote) ends, past the
// closing quote.
std::size_t string_end(std::string_view text, std::size_t at) {
  // A backslash takes the next character with it, so an escaped quote does not end the string:
  // "a\"b" is six characters long and the result is 6, past the last quote.
  for (++at; at < text.size(); ++at) {
    if (text[at] == '\\') {
      ++at;
    } else if (text[at] == '"') {
      return at + 1;
    }
  }
  return text.size();
}

// Where the value starting at `at` ends, in a well-formed text.
std::size_t value_end(std::string_view text, std::size_t at) {
  if (at >= text.size()) return at;
  if (text[at] == '"') return string_end(text, at);
  if (text[at] != '{' && text[at] != '[') {
    // Numbers, true, false and null have no closing mark of their own; they run to the next comma,
    // closing bracket or space.
    while (at < text.size() && text[at] != ',' && text[at] != '}' && text[at] != ']' &&
           !is_space(text[at])) {
      ++at;
    }
    return at;
  }
  // One counter serves both kinds of bracket, which is enough in a well-formed text. For {"a":[1]}
  // it runs 1, 2, 1, 0 and the value ends at the last brace.
  std::size_t depth = 0;
  while (at < text.size()) {
    const char c = text[at];
    if (c == '"') {
      // Strings are jumped over whole, because a bracket inside one must not be counted.
      at = string_end(text, at);
      continue;
    }
    if (c == '{' || c == '[') ++depth;
    if ((c == '}' || c == ']') && --depth == 0) return at + 1;
    ++at;
  }
  return at;
}

// The value text of member `name` of the object whose text is `object`.
std::optional<std::string_view> member(std::string_view object, std::string_view name) {
  // Only the object's own members are compared: value_end passes over a nested object in one step,
  // so a name inside it is not found. When a name is repeated, the first one wins.
  std::size_t at = skip_space(object, 0);
  if (at >= object.size() || object[at] != '{') return std::nullopt;
  at = skip_space(object, at + 1);
  while (at < object.size() && object[at] == '"') {
    const std::size_t key_end = string_end(object, at);
    const auto key = json_string_value(object.substr(at, key_end - at));
    at = skip_space(object, key_end);
    if (at >= object.size() || object[at] != ':') return std::nullopt;
    at = skip_space(object, at + 1);
    const std::size_t end = value_end(object, at);
    if (key && key->view() == name) return object.substr(at, end - at);
    at = skip_space(object, end);
    if (at >= object.size() || object[at] != ',') return std::nullopt;
    at = skip_space(object, at + 1);
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string_view> json_member_text(std::string_view json,
                                                 std::span<const std::string_view> path) {
  // Each turn narrows the view to one member's value, so the next name is looked up only inside
  // it. An empty path returns json itself. The result points into json and must not outlive that
  // text.
  std::optional<std::string_view> value = json;
  for (std::string_view name : path) {
    value = member(*value, name);
    if (!value) return std::nullopt;
  }
  return value;
}

std::optional<SecretString> json_string_value(std::string_view value_text) {
  OneString reader;
  if (read_json(value_text, reader)) return std::nullopt;
  return reader.take();
}

bool lists_nothing(std::string_view json) {
  // Text behind the closing bracket makes the answer false, as does an empty text.
  const std::size_t open = skip_space(json, 0);
  if (open >= json.size() || json[open] != '[') return false;
  const std::size_t close = skip_space(json, open + 1);
  return close < json.size() && json[close] == ']' && skip_space(json, close + 1) == json.size();
}

std::expected<ServeReply, std::string> read_serve_reply(HttpAnswer answer) {
  if (answer.status != HTTP_OK && answer.status != HTTP_BAD_REQUEST) {
    return std::unexpected("serve answered HTTP " + std::to_string(answer.status));
  }
  NoEvents well_formed;
  if (auto fault = read_json(answer.body.view(), well_formed)) {
    return std::unexpected("serve answered invalid JSON: " + *fault);
  }
  const std::string_view body = answer.body.view();
  constexpr std::array<std::string_view, 1> success_path{"success"};
  const auto success = json_member_text(body, success_path);
  // The raw text is compared, quotes included, so a string "true" is refused where the bare word
  // passes.
  if (!success || (*success != "true" && *success != "false")) {
    return std::unexpected(std::string("serve answered without success"));
  }
  ServeReply reply;
  reply.success = *success == "true";
  if (reply.success != (answer.status == HTTP_OK)) {
    return std::unexpected("serve answered HTTP " + std::to_string(answer.status) +
                           " with success " + std::string(*success));
  }
  constexpr std::array<std::string_view, 1> message_path{"message"};
  if (const auto message = json_member_text(body, message_path)) {
    // A message that is null or otherwise not a string leaves reply.message empty; the reply is
    // still valid.
    if (auto text = json_string_value(*message)) {
      reply.message = std::string(trim(decode_utf8_lossy(text->view())));
    }
  }
  // The body is moved last, because body, success and message are all views into it.
  reply.body = std::move(answer.body);
  return reply;
}

}  // namespace vantle
