// The JSON type used across the native side. Ordered keys keep objects in the
// order the code builds them, so serialised replies read exactly as written.
#pragma once

#include <nlohmann/json.hpp>

namespace vantle {

using Json = nlohmann::ordered_json;

}  // namespace vantle
