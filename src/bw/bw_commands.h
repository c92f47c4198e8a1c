// The account commands: status, sign-in with an API key or a password,
// unlock, sign-out and sync, plus the background check of the session.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

#include "bw/cli_output.h"
#include "bw/session.h"
#include "command/dispatcher.h"
#include "host/host.h"

namespace vantle {

// A show of the overlay within this long of the last check starts none.
inline constexpr std::chrono::seconds REVALIDATION_QUIET_TIME{5};

// At most one session check at a time, and not again right after one.
struct RevalidationGate {
  bool running = false;
  std::optional<MonoTime> last_finished;
};

struct BwCommandContext {
  SessionRecords records;
  // The lifetime in minutes a session started now gets, as the settings
  // decide it.
  std::function<std::uint64_t()> session_ttl_min;
  Host& host;
  Guarded<RevalidationGate> revalidation{"revalidation lock poisoned"};
};

void register_bw_commands(Dispatcher& dispatcher, BwCommandContext& context);

// Starts a check, on the bw lane, that the held session is still accepted by
// bw; when it is not, signs out locally and emits "bw-logged-out". Starts
// none while one runs or ran in the last REVALIDATION_QUIET_TIME.
void revalidate_session(BwCommandContext& context);

// A session token in bw's output: after BW_SESSION= when present, otherwise
// the first word that looks like one. Tries stdout, then stderr.
std::optional<SecretString> extract_session_token(const CliOutput& output);
std::optional<SecretString> extract_session_token_from(std::string_view text);

// The vault server address for a region text ("us"/"usa", "eu").
std::optional<std::string_view> server_for_region(std::string_view region);

}  // namespace vantle
