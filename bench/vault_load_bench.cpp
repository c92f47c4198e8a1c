// What a refresh costs once bw has printed a 10 000-item vault: reading its
// output (parse_listing_output), build_scope_cache and replace_scope under the
// lock, as vault_refresh does. Target: 50 ms. The steps are also measured alone.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/secret_string.h"
#include "generated_vault.h"
#include "min_statistic.h"
#include "vault/item_list_parser.h"
#include "vault/vault_cache.h"

namespace vantle::bench {
namespace {

constexpr std::uint64_t LOAD_TIME = 1'760'000'000;

// The bw output as the runner hands it over.
const SecretString& listing_output(std::size_t item_count) {
  static const SecretString output(generated_item_listing(item_count));
  return output;
}

std::vector<ListedItem> parsed_items(const SecretString& output) {
  auto items = parse_listing_output(output);
  if (!items) die_with_message("generated listing did not parse");
  return std::move(*items);
}

// `reload`: the vault already holds this scope (a manual sync), so the old
// cache is wiped and released too; otherwise a first load after unlock.
void BM_VaultLoad(benchmark::State& state, bool reload) {
  const SecretString& output = listing_output(10'000);
  const CacheScope scope = generated_vault_scope();
  Guarded<VaultState> vault{std::string(VAULT_LOCK_POISONED)};
  if (reload) replace_scope(*vault.lock(), scope, parsed_items(output), LOAD_TIME);

  std::size_t count = 0;
  for (auto _ : state) {
    if (!reload) {
      state.PauseTiming();
      clear_vault_cache(vault, 0);
      state.ResumeTiming();
    }
    auto items = parse_listing_output(output);
    if (!items) {
      state.SkipWithError("parse_listing_output failed");
      break;
    }
    ScopeCache cache = build_scope_cache(scope, std::move(*items));
    auto held = vault.lock();
    count = replace_scope(*held, scope, std::move(cache), LOAD_TIME);
  }
  state.counters["items"] = static_cast<double>(count);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * output.size()));
}
BENCHMARK_CAPTURE(BM_VaultLoad, first_load, false)
    ->Unit(benchmark::kMillisecond)
    ->Apply(report_min);
BENCHMARK_CAPTURE(BM_VaultLoad, reload, true)->Unit(benchmark::kMillisecond)->Apply(report_min);

void BM_LoadStepParse(benchmark::State& state) {
  const SecretString& output = listing_output(10'000);
  for (auto _ : state) benchmark::DoNotOptimize(parse_listing_output(output));
}
BENCHMARK(BM_LoadStepParse)->Unit(benchmark::kMillisecond)->Apply(report_min);

void BM_LoadStepBuildCache(benchmark::State& state) {
  const SecretString& output = listing_output(10'000);
  const CacheScope scope = generated_vault_scope();
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<ListedItem> items = parsed_items(output);
    state.ResumeTiming();
    benchmark::DoNotOptimize(build_scope_cache(scope, std::move(items)));
  }
}
BENCHMARK(BM_LoadStepBuildCache)->Unit(benchmark::kMillisecond)->Apply(report_min);

// Replacing a loaded scope: the new entries go in, the old ones are wiped
// and released.
void BM_LoadStepReplaceScope(benchmark::State& state) {
  const SecretString& output = listing_output(10'000);
  const CacheScope scope = generated_vault_scope();
  Guarded<VaultState> vault{std::string(VAULT_LOCK_POISONED)};
  replace_scope(*vault.lock(), scope, parsed_items(output), LOAD_TIME);
  for (auto _ : state) {
    state.PauseTiming();
    ScopeCache cache = build_scope_cache(scope, parsed_items(output));
    state.ResumeTiming();
    auto held = vault.lock();
    benchmark::DoNotOptimize(replace_scope(*held, scope, std::move(cache), LOAD_TIME));
  }
}
BENCHMARK(BM_LoadStepReplaceScope)->Unit(benchmark::kMillisecond)->Apply(report_min);

}  // namespace
}  // namespace vantle::bench
