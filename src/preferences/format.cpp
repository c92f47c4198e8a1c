#include "preferences/format.h"

#include <set>
#include <vector>

#include "core/json.h"

namespace vantle {
namespace {

// The JSON reader keeps the last of two equal keys without a word, so
// duplicates are caught while parsing: one key set per open object.
class DuplicateKeyDetector {
 public:
  bool operator()(int /*depth*/, Json::parse_event_t event, Json& parsed) {
    switch (event) {
      case Json::parse_event_t::object_start:
        open_objects_.emplace_back();
        break;
      case Json::parse_event_t::key:
        if (!open_objects_.back().insert(parsed.get<std::string>()).second) found_ = true;
        break;
      case Json::parse_event_t::object_end:
        open_objects_.pop_back();
        break;
      default:
        break;
    }
    return true;
  }

  bool found() const { return found_; }

 private:
  std::vector<std::set<std::string>> open_objects_;
  bool found_ = false;
};

// A missing key and an explicit null both mean "not chosen".
const Json* chosen_value(const Json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return nullptr;
  return &*it;
}

bool read_terms(const Json& document, std::optional<TermsAcceptancePreference>& terms) {
  const Json* value = chosen_value(document, "terms");
  if (value == nullptr) return true;
  if (!value->is_object()) return false;
  auto version = value->find("version");
  auto accepted_at = value->find("accepted_at");
  if (version == value->end() || !version->is_string()) return false;
  if (accepted_at == value->end() || !accepted_at->is_string()) return false;
  terms = TermsAcceptancePreference{version->get<std::string>(), accepted_at->get<std::string>()};
  return true;
}

// The reader types a number by its lexeme: a fraction, an exponent or a
// value beyond 64 bits is a float, a minus sign (even "-0") a signed one.
bool read_unsigned(const Json& document, const char* key, std::optional<std::uint64_t>& number) {
  const Json* value = chosen_value(document, key);
  if (value == nullptr) return true;
  if (!value->is_number_unsigned()) return false;
  number = value->get<std::uint64_t>();
  return true;
}

bool read_boolean(const Json& document, const char* key, std::optional<bool>& flag) {
  const Json* value = chosen_value(document, key);
  if (value == nullptr) return true;
  if (!value->is_boolean()) return false;
  flag = value->get<bool>();
  return true;
}

bool read_text(const Json& document, const char* key, std::optional<std::string>& text) {
  const Json* value = chosen_value(document, key);
  if (value == nullptr) return true;
  if (!value->is_string()) return false;
  text = value->get<std::string>();
  return true;
}

}  // namespace

std::optional<UserPreferences> parse_preferences(std::string_view text) {
  if (text.size() > MAX_PREFERENCES_BYTES) return std::nullopt;
  DuplicateKeyDetector duplicates;
  const Json document = Json::parse(
      text,
      [&duplicates](int depth, Json::parse_event_t event, Json& parsed) {
        return duplicates(depth, event, parsed);
      },
      /*allow_exceptions=*/false, /*ignore_comments=*/false);
  if (document.is_discarded() || duplicates.found() || !document.is_object()) return std::nullopt;

  UserPreferences preferences;
  if (!read_terms(document, preferences.terms) ||
      !read_unsigned(document, "session_ttl_min", preferences.session_ttl_min) ||
      !read_text(document, "hotkey", preferences.hotkey) ||
      !read_unsigned(document, "clipboard_clear_sec", preferences.clipboard_clear_sec) ||
      !read_boolean(document, "lock_on_screen_lock", preferences.lock_on_screen_lock) ||
      !read_boolean(document, "show_site_icons", preferences.show_site_icons) ||
      !read_text(document, "bw_path", preferences.bw_path) ||
      !read_boolean(document, "typing_enabled", preferences.typing_enabled)) {
    return std::nullopt;
  }
  return preferences;
}

std::string format_preferences(const UserPreferences& preferences) {
  Json document = Json::object();
  if (preferences.terms) {
    Json terms = Json::object();
    terms["version"] = preferences.terms->version;
    terms["accepted_at"] = preferences.terms->accepted_at;
    document["terms"] = std::move(terms);
  } else {
    document["terms"] = nullptr;
  }
  document["session_ttl_min"] = optional_json(preferences.session_ttl_min);
  document["hotkey"] = optional_json(preferences.hotkey);
  document["clipboard_clear_sec"] = optional_json(preferences.clipboard_clear_sec);
  document["lock_on_screen_lock"] = optional_json(preferences.lock_on_screen_lock);
  document["show_site_icons"] = optional_json(preferences.show_site_icons);
  document["bw_path"] = optional_json(preferences.bw_path);
  document["typing_enabled"] = optional_json(preferences.typing_enabled);
  // Every text here arrived as JSON and is valid UTF-8; replacing rather than
  // throwing keeps a save from ever ending in an exception under the lock.
  return document.dump(2, ' ', false, Json::error_handler_t::replace);
}

}  // namespace vantle
