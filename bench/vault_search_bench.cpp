// What one settled edit of the search box costs: the search over the cache
// with the vault lock held, as vault_search runs it (search_cache), for vaults
// of 1 000, 10 000 and 100 000 items. Target: 1 ms at 10 000, 10 ms at 100 000.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <optional>
#include <string_view>

#include "generated_vault.h"
#include "min_statistic.h"
#include "unlocked_vault.h"
#include "vault/search.h"
#include "vault/search_text.h"

namespace vantle::bench {
namespace {

// How many cached items score above zero: the hits the sort has to rank.
double matching_items(Guarded<VaultState>& vault, std::string_view raw_query) {
  const std::string query = normalize_search_text(raw_query);
  auto state = vault.lock();
  std::size_t matches = 0;
  for (const auto& item : state->items) matches += score_item(item, query) > 0 ? 1 : 0;
  return static_cast<double>(matches);
}

void BM_VaultSearch(benchmark::State& state, std::string_view query) {
  Guarded<VaultState>& vault = loaded_vault(static_cast<std::size_t>(state.range(0)));
  std::size_t returned = 0;
  for (auto _ : state) {
    auto held = vault.lock();
    auto results = search_cache(*held, query, std::nullopt);
    returned = results.size();
    benchmark::DoNotOptimize(results);
  }
  state.counters["matches"] = matching_items(vault, query);
  state.counters["returned"] = static_cast<double>(returned);
}

// Typical first letters of what people look for. "git" and "amazon" find a
// site's few logins by name and URL; "mail" also matches every gmail.com
// username, so a third of the vault must be ranked; "anna" matches the owner's
// addresses, half the logins; "qxjv" matches nothing and is the bare scan.
// "Почта" and "Müller" go through the Unicode folding of the query (the
// names were folded once, at load).
void search_sizes(benchmark::internal::Benchmark* benchmark) {
  benchmark->Arg(1'000)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMicrosecond);
  report_min(benchmark);
}
BENCHMARK_CAPTURE(BM_VaultSearch, git, "git")->Apply(search_sizes);
BENCHMARK_CAPTURE(BM_VaultSearch, amazon, "amazon")->Apply(search_sizes);
BENCHMARK_CAPTURE(BM_VaultSearch, mail, "Mail")->Apply(search_sizes);
BENCHMARK_CAPTURE(BM_VaultSearch, anna, "anna")->Apply(search_sizes);
BENCHMARK_CAPTURE(BM_VaultSearch, no_match, "qxjv")->Apply(search_sizes);
BENCHMARK_CAPTURE(BM_VaultSearch, cyrillic, "Почта")->Apply(search_sizes);
BENCHMARK_CAPTURE(BM_VaultSearch, accented, "Müller")->Apply(search_sizes);

// The same search reading the texts from the items themselves (search_vault),
// to show what the packed search texts save.
void BM_VaultSearchOverItems(benchmark::State& state, std::string_view query) {
  Guarded<VaultState>& vault = loaded_vault(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    auto held = vault.lock();
    benchmark::DoNotOptimize(search_vault(held->items, query, std::nullopt));
  }
}
BENCHMARK_CAPTURE(BM_VaultSearchOverItems, mail, "Mail")->Apply(search_sizes);

// The whole command as a page calls it, answer JSON included, for comparison
// with the bare search above.
void BM_VaultSearchCommand(benchmark::State& state, std::string_view query) {
  UnlockedVault app(loaded_vault(static_cast<std::size_t>(state.range(0))));
  const Json args = {{"query", query}};
  for (auto _ : state) {
    Outcome answer = app.call("vault_search", args);
    if (!answer || answer->empty()) {
      state.SkipWithError("vault_search failed or found nothing");
      break;
    }
    benchmark::DoNotOptimize(answer);
  }
}
BENCHMARK_CAPTURE(BM_VaultSearchCommand, mail, "Mail")->Apply(search_sizes);

}  // namespace
}  // namespace vantle::bench
