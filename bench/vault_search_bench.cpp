// Search and load costs over a generated vault of 5,000 items.
#include <benchmark/benchmark.h>

#include <array>
#include <string>
#include <vector>

#include "core/json.h"
#include "core/secret_string.h"
#include "vault/cache_scope.h"
#include "vault/item_list_parser.h"
#include "vault/search.h"
#include "vault/vault_cache.h"

namespace vantle {
namespace {

constexpr int kVaultSize = 5000;

// A listing shaped like `bw list items`: logins with one or two URLs, some
// cards and notes, names drawn from a small set of words so queries hit.
std::string generated_listing() {
  const std::array<const char*, 10> words = {"Mail",  "Bank",   "Shop",   "GitHub", "Cloud",
                                             "Forum", "Travel", "Health", "School", "Games"};
  Json items = Json::array();
  for (int i = 0; i < kVaultSize; ++i) {
    const std::string word = words[static_cast<std::size_t>(i) % words.size()];
    const std::string n = std::to_string(i);
    Json item = {{"id", "0000-" + n}, {"name", word + " account " + n}, {"type", 1}};
    if (i % 10 == 7) {
      item["type"] = 3;
      item["card"] = {{"brand", "Visa"},
                      {"number", "4111 1111 1111 " + std::to_string(1000 + i % 9000)},
                      {"expMonth", "07"},
                      {"expYear", "2031"},
                      {"code", "123"}};
    } else if (i % 10 == 9) {
      item["type"] = 2;
    } else {
      Json uris = Json::array({Json{{"uri", "https://" + word + n + ".example.com/login"}}});
      if (i % 3 == 0) uris.push_back(Json{{"uri", "https://sso.example.org/" + n}});
      item["login"] = {
          {"username", "user" + n + "@example.com"}, {"password", "pw-" + n}, {"uris", uris}};
    }
    items.push_back(item);
  }
  return items.dump();
}

std::vector<CachedItem> generated_items() {
  const SecretString listing(generated_listing());
  auto parsed = parse_item_list(listing);
  return build_scope_cache(bitwarden_scope("bench@example.com", std::nullopt), std::move(*parsed))
      .items;
}

void BM_VaultSearch(benchmark::State& state, const char* query) {
  const std::vector<CachedItem> items = generated_items();
  std::size_t found = 0;
  for (auto _ : state) {
    auto results = search_vault(items, query, 20);
    found = results.size();
    benchmark::DoNotOptimize(results);
  }
  state.counters["results"] = static_cast<double>(found);
}

// "mail" hits a tenth of the vault, "account" nearly all of it, "gith"
// matches names and URLs, the e-mail address one username, "zzzz" nothing.
BENCHMARK_CAPTURE(BM_VaultSearch, one_in_ten, "mail")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_VaultSearch, nearly_all, "account")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_VaultSearch, name_and_url, "gith")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_VaultSearch, one_username, "user4321@example.com")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_VaultSearch, no_hit, "zzzz")->Unit(benchmark::kMicrosecond);

void BM_VaultLoad(benchmark::State& state) {
  const SecretString listing(generated_listing());
  const CacheScope scope = bitwarden_scope("bench@example.com", std::nullopt);
  for (auto _ : state) {
    VaultState vault;
    auto parsed = parse_item_list(listing);
    benchmark::DoNotOptimize(replace_scope(vault, scope, std::move(*parsed), 1));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * listing.size()));
}

BENCHMARK(BM_VaultLoad)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vantle
