// Reads a JSON text that may hold secrets into a document. The document's
// strings are the only copies made: none is left behind in buffers that the
// reading released, so wiping the text and the strings taken out of the
// document leaves nothing of a secret in memory.
#pragma once

#include <optional>
#include <string_view>

#include "core/json.h"

namespace vantle {

// The document, or nothing when the text is not strict JSON.
std::optional<Json> parse_json_document(std::string_view text);

}  // namespace vantle
