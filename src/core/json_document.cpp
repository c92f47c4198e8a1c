/*
 * Builds a JSON tree from the events of a streaming reader. Containers still being read sit on a
 * stack with the innermost last; a finished value goes into the container on top, or becomes the
 * root when the stack is empty.
 */
#include "core/json_document.h"

#include <charconv>
#include <string>
#include <utility>
#include <vector>

#include "core/json_event_reader.h"

namespace vantle {
namespace {

class DocumentBuilder final : public JsonEvents {
 public:
  void start_object() override { open_.push_back({Json::object(), {}}); }
  void start_array() override { open_.push_back({Json::array(), {}}); }
  void end_object() override { close(); }
  void end_array() override { close(); }
  void key(std::string_view name) override { open_.back().key.assign(name); }
  void string(std::string_view text) override { add(Json(std::string(text))); }
  void non_negative_integer(std::uint64_t value) override { add(Json(value)); }
  void null_value() override { add(Json(nullptr)); }
  void boolean(bool value) override { add(Json(value)); }
  void other_scalar() override { add(Json(nullptr)); }

  // Negative integers that fit stay integers, as a document reader keeps them.
  void number(std::string_view token) override {
    // A token without a point or exponent is tried as a 64-bit integer first: -5 stays an integer.
    // One below the 64-bit range, such as -9223372036854775809, falls through and becomes a
    // double.
    const char* end = token.data() + token.size();
    if (token.find_first_of(".eE") == std::string_view::npos) {
      std::int64_t integer = 0;
      const auto parsed = std::from_chars(token.data(), end, integer);
      if (parsed.ec == std::errc() && parsed.ptr == end) return add(Json(integer));
    }
    double value = 0;
    std::from_chars(token.data(), end, value);
    add(Json(value));
  }

  Json take() { return std::move(root_); }

 private:
  struct Open {
    Json container;
    std::string key;  // of the member being read, in an object
  };

  void close() {
    // The container must leave the stack before `add` runs, so that the top is then its parent.
    // For {"a":[true]}, closing the array exposes the object, whose pending key "a" receives it.
    Json done = std::move(open_.back().container);
    open_.pop_back();
    add(std::move(done));
  }

  void add(Json value) {
    if (open_.empty()) {
      root_ = std::move(value);
      return;
    }
    Open& parent = open_.back();
    if (parent.container.is_array()) {
      parent.container.push_back(std::move(value));
    } else {
      parent.container[parent.key] = std::move(value);  // a repeated name: the last wins
    }
  }

  std::vector<Open> open_;
  Json root_;
};

}  // namespace

std::optional<Json> parse_json_document(std::string_view text) {
  DocumentBuilder builder;
  // A truthy result from `read_json` discards whatever was built, so callers never get a partial
  // document.
  if (read_json(text, builder)) return std::nullopt;
  return builder.take();
}

}  // namespace vantle
