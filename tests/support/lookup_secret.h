// One field of one cached item, for tests and benchmarks that only need the
// value: absent when the key is unknown or the item has no such field.
#pragma once

#include <optional>
#include <string_view>

#include "vault/secret_lookup.h"

namespace vantle {

inline std::optional<SecretString> lookup_secret(Guarded<VaultState>& vault, std::string_view key,
                                                 SecretField field) {
  return lookup_item_field(vault, key, field).value;
}

}  // namespace vantle
