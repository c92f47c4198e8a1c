// The vault commands registered on a real Dispatcher over a given cache, with
// a live session, so a benchmark pays what a page's call pays: argument
// decoding, the session check, the lock and the JSON answer.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "bench_host.h"
#include "bw/per_call_client.h"
#include "bw/session.h"
#include "command/dispatcher.h"
#include "vault/vault_cache.h"
#include "vault/vault_commands.h"

namespace vantle::bench {

class UnlockedVault {
 public:
  explicit UnlockedVault(Guarded<VaultState>& vault)
      // The cache stands for the one loaded under this session: storing the
      // session must not empty it (an unlock's own load refills it, here
      // nothing would).
      : records_{session_, snapshot_, host_, [](std::uint64_t) {}, client_},
        context_{records_, vault, host_.clock()},
        dispatcher_(host_) {
    register_vault_commands(dispatcher_, context_);
    store_session(records_, SecretString("bench-session-token"), 24 * 60 * 60);
  }

  // For the main-thread commands, whose reply comes before dispatch returns.
  Outcome call(std::string_view command, Json args) {
    Outcome answer = Json(nullptr);
    dispatcher_.dispatch(command, std::move(args),
                         [&answer](Outcome outcome) { answer = std::move(outcome); });
    return answer;
  }

 private:
  BenchHost host_;
  Guarded<SessionState> session_{"session lock poisoned"};
  Guarded<AuthSnapshotState> snapshot_{"auth snapshot lock poisoned"};
  PerCallClient client_;
  SessionRecords records_;
  VaultContext context_;
  Dispatcher dispatcher_;
};

}  // namespace vantle::bench
