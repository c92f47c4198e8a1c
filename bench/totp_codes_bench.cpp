// What the overlay's code refresh costs: one vault_totp_codes call for the
// twenty visible logins, each a lookup, a parse of its source and an HMAC.
// Target: 100 us for 20 codes.
#include <benchmark/benchmark.h>

#include <string>
#include <string_view>
#include <vector>

#include "generated_vault.h"
#include "min_statistic.h"
#include "support/lookup_secret.h"
#include "totp/code.h"
#include "unlocked_vault.h"

namespace vantle::bench {
namespace {

constexpr std::size_t VAULT_SIZE = 10'000;
constexpr std::size_t VISIBLE_ITEMS = 20;

// Keys of the first cached logins with a TOTP source: `addresses` of them
// with an otpauth address, the rest with a bare base32 secret.
std::vector<std::string> totp_item_keys(Guarded<VaultState>& vault, std::size_t addresses) {
  std::vector<std::string> keys;
  std::size_t bare = 0;
  std::size_t otpauth = 0;
  auto state = vault.lock();
  for (const auto& item : state->items) {
    const ItemSecrets* secrets = find_item_secrets(*state, item.key);
    if (secrets == nullptr || !secrets->totp) continue;
    const bool is_address = secrets->totp->view().starts_with("otpauth://");
    if (is_address && otpauth < addresses) {
      ++otpauth;
      keys.push_back(item.key);
    } else if (!is_address && !secrets->totp->view().starts_with("steam://") &&
               bare < VISIBLE_ITEMS - addresses) {
      ++bare;
      keys.push_back(item.key);
    }
    if (keys.size() == VISIBLE_ITEMS) break;
  }
  return keys;
}

// Mostly bare secrets with a few otpauth addresses, as in a real vault; and
// all addresses, the slower source form.
void BM_VaultTotpCodes(benchmark::State& state, std::size_t addresses) {
  Guarded<VaultState>& vault = loaded_vault(VAULT_SIZE);
  UnlockedVault app(vault);
  const std::vector<std::string> keys = totp_item_keys(vault, addresses);
  const Json args = {{"itemIds", keys}};
  std::size_t codes = 0;
  for (auto _ : state) {
    Outcome answer = app.call("vault_totp_codes", args);
    if (!answer) {
      state.SkipWithError("vault_totp_codes failed");
      break;
    }
    codes = answer->size();
    benchmark::DoNotOptimize(answer);
  }
  if (codes != VISIBLE_ITEMS) state.SkipWithError("fewer than 20 codes");
  state.counters["codes"] = static_cast<double>(codes);
}
BENCHMARK_CAPTURE(BM_VaultTotpCodes, mixed, 4)->Unit(benchmark::kMicrosecond)->Apply(report_min);
BENCHMARK_CAPTURE(BM_VaultTotpCodes, all_otpauth, VISIBLE_ITEMS)
    ->Unit(benchmark::kMicrosecond)
    ->Apply(report_min);

// The engine alone over the same twenty sources: parse and code, without the
// command around it.
void BM_TotpEngine(benchmark::State& state, std::size_t addresses) {
  Guarded<VaultState>& vault = loaded_vault(VAULT_SIZE);
  std::vector<SecretString> sources;
  for (const auto& key : totp_item_keys(vault, addresses)) {
    auto source = lookup_secret(vault, key, SecretField::totp);
    if (source) sources.push_back(std::move(*source));
  }
  for (auto _ : state) {
    for (const auto& source : sources) {
      benchmark::DoNotOptimize(totp::current_totp_code(source.view(), 1'760'000'000));
    }
  }
  state.counters["codes"] = static_cast<double>(sources.size());
}
BENCHMARK_CAPTURE(BM_TotpEngine, mixed, 4)->Unit(benchmark::kMicrosecond)->Apply(report_min);
BENCHMARK_CAPTURE(BM_TotpEngine, all_otpauth, VISIBLE_ITEMS)
    ->Unit(benchmark::kMicrosecond)
    ->Apply(report_min);

}  // namespace
}  // namespace vantle::bench
