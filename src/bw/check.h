// The diagnostic command `bw_check`: which `bw` answers, and its version.
#pragma once

#include "bw/vault_client.h"
#include "command/dispatcher.h"
#include "core/command_error.h"
#include "core/json.h"

namespace vantle {

// {"version": <bw --version, trimmed>}.
Result<Json> bw_check(VaultClient& client);

void register_bw_check_command(Dispatcher& dispatcher, VaultClient& client);

}  // namespace vantle
