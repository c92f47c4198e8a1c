#include "vault/vault_commands.h"

#include <exception>
#include <string>
#include <unordered_set>

#include "core/text.h"
#include "totp/code.h"
#include "vault/cache_scope.h"
#include "vault/item_list_parser.h"
#include "vault/search.h"
#include "vault/secret_lookup.h"
#include "vault/vault_cache.h"

namespace vantle {
namespace {

std::uint64_t wall_seconds(const Clock& clock) {
  const long long seconds = unix_seconds(clock.wall());
  return seconds < 0 ? 0 : static_cast<std::uint64_t>(seconds);
}

struct RefreshOutcome {
  std::vector<ListedItem> items;
  std::optional<std::string> user_email;
  std::optional<std::string> server_url;
  std::optional<std::string> sync_warning;
};

// Whether the session the load began under is still the current one.
bool still_current(SessionRecords& records, const SessionTicket& ticket) {
  return records.session.lock()->generation == ticket.generation;
}

Result<RefreshOutcome> load_vault_items(SessionRecords& records, const SessionTicket& ticket,
                                        VaultLoad load) {
  VaultClient& client = records.client;
  const SecretString* token = ticket.token ? &*ticket.token : nullptr;
  auto status = ticket.known_status ? Result<BwStatus>(*ticket.known_status) : client.status(token);
  if (!status) return std::unexpected(status.error());

  RefreshOutcome outcome;
  outcome.user_email = status->user_email;
  outcome.server_url = status->server_url;
  if (load == VaultLoad::synced) {
    if (auto synced = client.sync(token); !synced) outcome.sync_warning = synced.error().message;
  }

  // A session ended during the sync needs no listing.
  if (!still_current(records, ticket)) return std::unexpected(no_session_error());
  auto listed = client.list_items(token);
  if (!listed) return std::unexpected(listed.error());

  auto items = parse_listing_output(*listed);
  if (!items) return std::unexpected(items.error());
  outcome.items = std::move(*items);
  return outcome;
}

// The field of one item. Every copy is refused without a live session and
// for an item no longer cached; an item without the field answers null, or
// the error of `missing_message`.
Outcome copy_field(VaultContext& context, const std::string& item_id, SecretField field,
                   const std::optional<std::string>& missing_message) {
  if (!token_for_page(context.session)) return object_failure(no_session_error());
  auto found = lookup_item_field(context.vault, item_id, field);
  if (!found.item_cached) {
    return object_failure(
        command_error(ErrorKind::missing_field, "Selected item is no longer in the cache"));
  }
  if (!found.value) {
    if (missing_message)
      return object_failure(command_error(ErrorKind::missing_field, *missing_message));
    return Json(nullptr);
  }
  return Json(std::string(found.value->view()));
}

Outcome totp_codes(VaultContext& context, const std::vector<std::string>& item_ids) {
  if (!token_for_page(context.session)) return object_failure(no_session_error());
  std::vector<std::string> cleaned;
  std::unordered_set<std::string> seen;
  for (const auto& id : item_ids) {
    std::string trimmed(trim(id));
    if (!trimmed.empty() && seen.insert(trimmed).second) cleaned.push_back(std::move(trimmed));
  }
  Json entries = Json::array();
  if (cleaned.empty()) return entries;

  const std::uint64_t now = wall_seconds(context.clock);
  auto state = context.vault.lock();
  for (const auto& id : cleaned) {
    const ItemSecrets* secrets = find_item_secrets(*state, id);
    if (secrets == nullptr || !secrets->totp) continue;
    auto code = totp::current_totp_code(secrets->totp->view(), now);
    if (!code) continue;
    Json entry = Json::object();
    entry["itemId"] = id;
    entry["code"] = code->code;
    entry["periodSec"] = code->period_sec;
    entry["expiresInSec"] = code->expires_in_sec;
    entries.push_back(std::move(entry));
  }
  return entries;
}

}  // namespace

Result<Json> refresh_vault(VaultContext& context, VaultLoad load) {
  auto ticket = current_session(context.session);
  // Without a token bw would be asked as whoever holds its data unlocked,
  // and its items would land in a cache no session owns.
  if (!ticket.token) return std::unexpected(no_session_error());
  auto loaded = load_vault_items(context.session, ticket, load);
  if (!loaded) return std::unexpected(loaded.error());

  const CacheScope scope = bitwarden_scope(loaded->user_email, loaded->server_url);
  ScopeCache cache = build_scope_cache(scope, std::move(loaded->items));
  std::optional<std::uint64_t> synced_at;
  // Only a sync that succeeded moves the last sync time; a listing of bw's
  // local copy synced nothing.
  if (load == VaultLoad::synced && !loaded->sync_warning) synced_at = wall_seconds(context.clock);
  std::size_t count = 0;
  std::optional<std::uint64_t> last_sync;
  {
    auto state = context.vault.lock();
    // The session it was loaded for has ended (or another has begun) while
    // bw ran: its items are dropped here, their secrets wiped with `cache`.
    if (state->session_generation != ticket.generation) return std::unexpected(no_session_error());
    count = replace_scope(*state, scope, std::move(cache), synced_at);
    last_sync = state->last_sync;
  }

  Json result = Json::object();
  result["item_count"] = count;
  result["stale_data_used"] = loaded->sync_warning.has_value();
  result["sync_warning"] = optional_json(loaded->sync_warning);
  result["last_sync_unix"] = optional_json(last_sync);
  result["synced"] = load == VaultLoad::synced;
  return result;
}

void register_vault_commands(Dispatcher& dispatcher, VaultContext& context) {
  VaultContext& c = context;
  for (auto [name, load] : {std::pair{"vault_refresh", VaultLoad::synced},
                            std::pair{"vault_load_local", VaultLoad::local}}) {
    dispatcher.add(command(name, RunsOn::bw_lane, [&c, load]() -> Outcome {
      // A fault in the worker must not take the process down.
      try {
        return to_outcome(refresh_vault(c, load));
      } catch (const std::exception&) {
        return object_failure(command_error(ErrorKind::failed, "Vault refresh task failed"));
      }
    }));
  }
  dispatcher.add(command("vault_get_last_sync", RunsOn::main,
                         [&c] { return optional_json(read_last_sync(c.vault)); }));
  dispatcher.add(command(
      "vault_search", RunsOn::main, args(arg::text("query"), arg::optional_non_negative("limit")),
      [&c](const std::string& query, std::optional<std::uint64_t> limit) -> Outcome {
        if (!token_for_page(c.session)) return object_failure(no_session_error());
        auto state = c.vault.lock();
        return to_json(search_cache(*state, query, limit));
      }));
  dispatcher.add(command("vault_totp_codes", RunsOn::main, args(arg::text_list("itemIds")),
                         [&c](const std::vector<std::string>& ids) { return totp_codes(c, ids); }));

  // The copies. Only the password and the card number fail when the item
  // lacks the field.
  struct Copy {
    const char* name;
    SecretField field;
    std::optional<std::string> missing_message;
  };
  const Copy copies[] = {
      {"vault_copy_password", SecretField::password, "Selected item has no password in cache"},
      {"vault_copy_card_number", SecretField::card_number,
       "Selected item has no card number in cache"},
      {"vault_copy_username", SecretField::username, std::nullopt},
      {"vault_copy_url", SecretField::url, std::nullopt},
      {"vault_copy_totp", SecretField::totp, std::nullopt},
      {"vault_copy_card_cvv", SecretField::card_code, std::nullopt},
      {"vault_copy_card_holder", SecretField::card_holder, std::nullopt},
      {"vault_copy_card_brand", SecretField::card_brand, std::nullopt},
      {"vault_copy_card_exp_month", SecretField::card_exp_month, std::nullopt},
      {"vault_copy_card_exp_year", SecretField::card_exp_year, std::nullopt},
  };
  for (const Copy& copy : copies) {
    dispatcher.add(command(
        copy.name, RunsOn::main, args(arg::text("itemId")),
        [&c, field = copy.field, missing = copy.missing_message](const std::string& item_id) {
          return copy_field(c, item_id, field, missing);
        }));
  }
}

}  // namespace vantle
