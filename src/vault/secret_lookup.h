// Finding one item's secrets by its key, for the copy commands and the TOTP
// listing. Keys are compared byte for byte, exactly as received.
#pragma once

#include <optional>
#include <string_view>

#include "core/guarded.h"
#include "vault/item_secrets.h"
#include "vault/vault_state.h"

namespace vantle {

// Null when no item has that key. The pointer lives as long as the lock.
const ItemSecrets* find_item_secrets(const VaultState& state, std::string_view key);

// What a lookup of one field found: whether the key names a cached item,
// and a copy of the field when the item has it.
struct FieldLookup {
  bool item_cached = false;
  std::optional<SecretString> value;
};

// Takes the lock for the lookup and copies the one field.
FieldLookup lookup_item_field(Guarded<VaultState>& vault, std::string_view key, SecretField field);

}  // namespace vantle
