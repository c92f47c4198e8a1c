// The account commands: status, sign-in with an API key or a password,
// unlock, sign-out and sync, plus the background check of the session.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "bw/cli_output.h"
#include "bw/session.h"
#include "host/host.h"
#include "settings/flags.h"
#include "shell/dispatcher.h"

namespace vantle {

struct BwCommandContext {
  SessionRecords records;
  const AppFlagsState& flags;
  // The stored session timeout choice, read under the preferences lock.
  std::function<std::optional<std::uint64_t>()> stored_session_ttl_min;
  Host& host;
};

void register_bw_commands(Dispatcher& dispatcher, BwCommandContext& context);

// Starts a check, on a worker, that the held session is still accepted by bw;
// when it is not, signs out locally and emits "bw-logged-out".
void revalidate_session(BwCommandContext& context);

// A session token in bw's output: after BW_SESSION= when present, otherwise
// the first word that looks like one. Tries stdout, then stderr.
std::optional<SecretString> extract_session_token(const CliOutput& output);
std::optional<SecretString> extract_session_token_from(std::string_view text);

// The vault server address for a region text ("us"/"usa", "eu").
std::optional<std::string_view> server_for_region(std::string_view region);

}  // namespace vantle
