#include "vault/secret_lookup.h"

namespace vantle {

const ItemSecrets* find_item_secrets(const VaultState& state, std::string_view key) {
  const auto found = state.secrets.find(key);
  return found == state.secrets.end() ? nullptr : &found->second;
}

std::optional<SecretString> lookup_secret(Guarded<VaultState>& vault, std::string_view key,
                                          SecretField field) {
  return vault.with([&](const VaultState& state) -> std::optional<SecretString> {
    const ItemSecrets* secrets = find_item_secrets(state, key);
    if (secrets == nullptr) return std::nullopt;
    const auto& value = secret_field(*secrets, field);
    if (!value) return std::nullopt;
    return value->clone();
  });
}

}  // namespace vantle
