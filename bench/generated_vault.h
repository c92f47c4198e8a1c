// A made-up but lifelike vault for the benchmarks, written exactly as
// `bw list items` prints it, and the cache it loads into. The same size and
// seed give the same bytes on every run, so figures compare across builds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "core/guarded.h"
#include "vault/cache_scope.h"
#include "vault/vault_state.h"

namespace vantle::bench {

inline constexpr std::uint64_t VAULT_SEED = 0x7661'6e74'6c65'0001;

// About 78% logins (1 to 3 URLs, most with a username, a fifth with a TOTP
// source: mostly base32, some otpauth addresses, the odd steam one), 10%
// secure notes, 6% cards and 6% identities. Names mix brands, plain words,
// case variants and non-ASCII text; items are sorted by name, as bw does.
std::string generated_item_listing(std::size_t item_count, std::uint64_t seed = VAULT_SEED);

// The scope a refresh of the generated vault loads into.
CacheScope generated_vault_scope();

// A vault cache holding the generated listing of `item_count` items, loaded
// the way vault_refresh loads it. Built once per size and kept for the run.
Guarded<VaultState>& loaded_vault(std::size_t item_count);

}  // namespace vantle::bench
