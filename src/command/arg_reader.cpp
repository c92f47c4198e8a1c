/*
 * Looks up arguments by key in a borrowed JSON object and converts them to C++ types, or returns
 * refusal text. Both kinds of reader go through `find`, which folds a missing key, a null value
 * and a non-object argument set into one null pointer. Required readers turn that pointer into the
 * `missing` text, optional ones into an empty optional; a value of the wrong type is refused by
 * both.
 */
#include "command/arg_reader.h"

namespace vantle {

const Json* ArgReader::find(std::string_view key) const {
  if (!args_.is_object()) return nullptr;
  auto it = args_.find(key);
  if (it == args_.end() || it->is_null()) return nullptr;
  return &*it;
}

Json* ArgReader::find(std::string_view key) {
  // Casting const away is sound because `args_` is a reference to non-const Json; `secret` needs
  // the mutable pointer to take the string out of the arguments.
  return const_cast<Json*>(static_cast<const ArgReader*>(this)->find(key));
}

std::string ArgReader::missing(std::string_view key) const {
  return "invalid args `" + std::string(key) + "` for command `" + command_ + "`: command " +
         command_ + " missing required key " + std::string(key);
}

std::string ArgReader::wrong_type(std::string_view key, std::string_view expected) const {
  return "invalid args `" + std::string(key) + "` for command `" + command_ + "`: expected " +
         std::string(expected);
}

Decoded<std::string> ArgReader::text(std::string_view key) {
  const Json* value = find(key);
  if (value == nullptr) return std::unexpected(missing(key));
  if (!value->is_string()) return std::unexpected(wrong_type(key, "a string"));
  return value->get<std::string>();
}

Decoded<std::optional<std::string>> ArgReader::optional_text(std::string_view key) {
  const Json* value = find(key);
  if (value == nullptr) return std::optional<std::string>{};
  if (!value->is_string()) return std::unexpected(wrong_type(key, "a string"));
  return std::optional<std::string>(value->get<std::string>());
}

Decoded<SecretString> ArgReader::secret(std::string_view key) {
  Json* value = find(key);
  if (value == nullptr) return std::unexpected(missing(key));
  if (!value->is_string()) return std::unexpected(wrong_type(key, "a string"));
  // `get_ref` reaches the string stored inside the JSON rather than a copy, so `take` works on the
  // original. This changes the arguments, unlike the other readers.
  return SecretString::take(value->get_ref<std::string&>());
}

Decoded<std::optional<SecretString>> ArgReader::optional_secret(std::string_view key) {
  // Absence is settled here first, so the `missing` refusal inside `secret` can't surface and the
  // error passed on below is the wrong-type one.
  if (find(key) == nullptr) return std::optional<SecretString>{};
  auto value = secret(key);
  if (!value) return std::unexpected(value.error());
  return std::optional<SecretString>(std::move(*value));
}

Decoded<std::uint64_t> ArgReader::non_negative(std::string_view key) {
  const Json* value = find(key);
  if (value == nullptr) return std::unexpected(missing(key));
  if (value->is_number_unsigned()) return value->get<std::uint64_t>();
  // A non-negative number may also be stored as a signed integer, for instance when code built the
  // JSON from an int. 5 passes in either form; -1 and the floating-point 5.0 are refused.
  if (value->is_number_integer() && value->get<std::int64_t>() >= 0) {
    return static_cast<std::uint64_t>(value->get<std::int64_t>());
  }
  return std::unexpected(wrong_type(key, "a non-negative integer"));
}

Decoded<std::optional<std::uint64_t>> ArgReader::optional_non_negative(std::string_view key) {
  if (find(key) == nullptr) return std::optional<std::uint64_t>{};
  auto value = non_negative(key);
  if (!value) return std::unexpected(value.error());
  return std::optional<std::uint64_t>(*value);
}

Decoded<std::vector<std::string>> ArgReader::text_list(std::string_view key) {
  const Json* value = find(key);
  if (value == nullptr) return std::unexpected(missing(key));
  if (!value->is_array()) return std::unexpected(wrong_type(key, "an array of strings"));
  std::vector<std::string> out;
  out.reserve(value->size());
  for (const auto& element : *value) {
    // One element that is not a string refuses the whole list, and what was gathered so far is
    // dropped. An empty array is accepted and gives an empty vector.
    if (!element.is_string()) return std::unexpected(wrong_type(key, "an array of strings"));
    out.push_back(element.get<std::string>());
  }
  return out;
}

Decoded<Json> ArgReader::object(std::string_view key) {
  const Json* value = find(key);
  if (value == nullptr) return std::unexpected(missing(key));
  if (!value->is_object()) return std::unexpected(wrong_type(key, "an object"));
  return *value;
}

Decoded<Json> ArgReader::value(std::string_view key) {
  const Json* value = find(key);
  // Never refuses: an absent key and an explicit null both come back as JSON null.
  return value == nullptr ? Json(nullptr) : *value;
}

}  // namespace vantle
