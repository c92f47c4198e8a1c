#include "vault/vault_cache.h"

#include <malloc.h>

#include <algorithm>
#include <utility>

#include "core/text.h"
#include "vault/search.h"
#include "vault/search_text.h"

namespace vantle {
namespace {

std::optional<std::string> trimmed_text(const std::optional<std::string>& value) {
  if (!value) return std::nullopt;
  const std::string_view trimmed = trim(*value);
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

std::optional<SecretString> trimmed_secret(const std::optional<SecretString>& value) {
  if (!value) return std::nullopt;
  const std::string_view trimmed = trim(value->view());
  if (trimmed.empty()) return std::nullopt;
  return SecretString(trimmed);
}

std::optional<SecretString> as_secret(const std::optional<std::string>& value) {
  if (!value) return std::nullopt;
  return SecretString(*value);
}

std::string text_or(std::string_view text, std::string_view fallback) {
  const std::string_view trimmed = trim(text);
  return std::string(trimmed.empty() ? fallback : trimmed);
}

std::vector<std::string> cleaned_urls(const std::vector<std::string>& urls) {
  std::vector<std::string> cleaned;
  cleaned.reserve(urls.size());
  for (const auto& url : urls) {
    const std::string_view trimmed = trim(url);
    if (!trimmed.empty()) cleaned.emplace_back(trimmed);
  }
  return cleaned;
}

std::string joined(const std::vector<std::string>& texts) {
  std::string out;
  for (const auto& text : texts) {
    if (!out.empty()) out.push_back(' ');
    out.append(text);
  }
  return out;
}

CachedItem cached_item_of(std::string key, const ListedItem& listed) {
  CachedItem item;
  item.key = std::move(key);
  item.name = text_or(listed.name, "Untitled");
  item.item_type = text_or(listed.item_type, "unknown");
  item.urls = cleaned_urls(listed.urls);
  item.username = trimmed_text(listed.username);
  item.card_brand = trimmed_text(listed.card_brand);
  // Only digits count, so the untrimmed number gives the same four.
  item.card_last4 = listed.card_number ? card_last4(listed.card_number->view()) : std::nullopt;
  item.card_exp_month = trimmed_text(listed.card_exp_month);
  item.card_exp_year = trimmed_text(listed.card_exp_year);
  item.name_search = normalize_search_text(item.name);
  item.urls_search = normalize_search_text(joined(item.urls));
  item.username_search = normalize_search_text(item.username.value_or(""));
  return item;
}

// The texts a result shows are copyable too; they come from the cleaned
// record so that both agree.
ItemSecrets secrets_of(const ListedItem& listed, const CachedItem& item) {
  return ItemSecrets{
      .username = as_secret(item.username),
      .password = trimmed_secret(listed.password),
      .totp = trimmed_secret(listed.totp),
      .url = item.urls.empty() ? std::nullopt : as_secret(item.urls.front()),
      .card_brand = as_secret(item.card_brand),
      .card_number = trimmed_secret(listed.card_number),
      .card_exp_month = as_secret(item.card_exp_month),
      .card_exp_year = as_secret(item.card_exp_year),
      .card_code = trimmed_secret(listed.card_code),
      .card_holder = trimmed_secret(listed.card_holder),
  };
}

// With several scopes each keeps its own entries and the view holds copies.
void rebuild_view(VaultState& state) {
  state.items.clear();
  state.secrets.clear();
  for (const auto& [scope, cache] : state.scopes) {
    state.items.insert(state.items.end(), cache.items.begin(), cache.items.end());
    for (const auto& [key, secrets] : cache.secrets) state.secrets.emplace(key, secrets.clone());
  }
}

}  // namespace

std::optional<std::string> card_last4(std::string_view card_number) {
  std::string last4(4, '0');
  std::size_t found = 0;
  for (auto it = card_number.rbegin(); it != card_number.rend() && found < 4; ++it) {
    if (*it >= '0' && *it <= '9') last4[3 - found++] = *it;
  }
  if (found < 4) return std::nullopt;
  return last4;
}

ScopeCache build_scope_cache(const CacheScope& scope, std::vector<ListedItem> items) {
  ScopeCache cache;
  cache.items.reserve(items.size());
  for (const auto& listed : items) {
    const std::string_view id = trim(listed.id);
    if (id.empty()) continue;
    CachedItem item = cached_item_of(item_key(scope, id), listed);
    // A repeated id keeps both list entries; its key holds the later secrets.
    cache.secrets.insert_or_assign(item.key, secrets_of(listed, item));
    cache.items.push_back(std::move(item));
  }
  return cache;
}

std::size_t replace_scope(VaultState& state, const CacheScope& scope, ScopeCache cache,
                          std::optional<std::uint64_t> synced_at) {
  const std::size_t count = cache.items.size();
  const bool only_scope =
      state.scopes.empty() || (state.scopes.size() == 1 && state.scopes.contains(scope));
  if (only_scope) {
    // The usual case, one account: the view is the scope's cache itself, so a
    // load moves it in instead of copying every item and secret. The entries
    // it replaces are released, their secrets wiped.
    state.scopes.clear();
    state.scopes.emplace(scope, ScopeCache{});
    state.items = std::move(cache.items);
    state.secrets = std::move(cache.secrets);
  } else {
    if (state.scopes.size() == 1) {
      // The lone scope's entries are the view; hand them back before adding
      // another scope.
      ScopeCache& lone = state.scopes.begin()->second;
      lone.items = std::move(state.items);
      lone.secrets = std::move(state.secrets);
    }
    state.scopes.insert_or_assign(scope, std::move(cache));
    rebuild_view(state);
  }
  state.search_texts = search_texts_of(state.items);
  if (synced_at) state.last_sync = synced_at;
  return count;
}

std::size_t replace_scope(VaultState& state, const CacheScope& scope, std::vector<ListedItem> items,
                          std::optional<std::uint64_t> synced_at) {
  return replace_scope(state, scope, build_scope_cache(scope, std::move(items)), synced_at);
}

void clear_vault_cache(Guarded<VaultState>& vault, std::uint64_t generation) {
  vault.with([generation](VaultState& state) {
    // Two session changes may report here out of order; the later wins.
    state.session_generation = std::max(state.session_generation, generation);
    state.scopes.clear();
    state.items = std::vector<CachedItem>();  // its buffer too, not just the items
    state.search_texts = SearchTexts{};
    state.secrets.clear();
    state.last_sync.reset();
  });
  // A large vault's freed pages go back to the system, so a locked program
  // is as small as one that never unlocked.
  ::malloc_trim(0);
}

std::optional<std::uint64_t> read_last_sync(Guarded<VaultState>& vault) {
  return vault.with([](VaultState& state) { return state.last_sync; });
}

}  // namespace vantle
