// Turns the standard output of `bw list items` (the whole decrypted vault)
// into ListedItem values. Malformed items are skipped or defaulted; only text
// that is not JSON at all is an error.
#pragma once

#include <vector>

#include "core/command_error.h"
#include "core/secret_string.h"
#include "vault/listed_item.h"

namespace vantle {

// JSON that is not an array is an empty list. Blank output: kind
// "invalid_output", message "bw list items returned empty output". Not JSON:
// kind "invalid_output", message "bw list items returned invalid JSON: " and
// the fault (its position and nature, never the text read).
Result<std::vector<ListedItem>> parse_item_list(const SecretString& output);

// The standard output of `bw list items` as the runner returns it: read as
// UTF-8 with each invalid sequence replaced by U+FFFD, then parse_item_list.
Result<std::vector<ListedItem>> parse_listing_output(const SecretString& standard_output);

}  // namespace vantle
