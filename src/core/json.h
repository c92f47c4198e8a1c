// The JSON type used across the native side. Ordered keys keep objects in the
// order the code builds them, so serialised replies read exactly as written.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>

namespace vantle {

using Json = nlohmann::ordered_json;

// The value, or null when there is none.
template <class T>
Json optional_json(const std::optional<T>& value) {
  return value ? Json(*value) : Json(nullptr);
}

}  // namespace vantle
