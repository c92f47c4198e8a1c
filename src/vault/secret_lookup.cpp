/*
 * Finds an item's secrets by key and copies one field of them under the vault's lock.
 */
#include "vault/secret_lookup.h"

namespace vantle {

const ItemSecrets* find_item_secrets(const VaultState& state, std::string_view key) {
  const auto found = state.secrets.find(key);
  return found == state.secrets.end() ? nullptr : &found->second;
}

FieldLookup lookup_item_field(Guarded<VaultState>& vault, std::string_view key, SecretField field) {
  return vault.with([&](const VaultState& state) -> FieldLookup {
    const ItemSecrets* secrets = find_item_secrets(state, key);
    if (secrets == nullptr) return {};
    const auto& value = secret_field(*secrets, field);
    if (!value) return {true, std::nullopt};
    // Cloned inside the lock, since `value` refers into the cache, which a later load may replace.
    return {true, value->clone()};
  });
}

}  // namespace vantle
