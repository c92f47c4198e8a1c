// The vault client that keeps one `bw serve` running (resident_serve.h) and
// asks it instead of starting a child per call: an unlock, a listing or a
// status then costs a request to a warm process instead of a Node start.
//
// It starts serve when serve will be needed soon: when a status finds the
// account locked (the unlock form is about to show, and serve is warm by
// the time the password is typed) and after a sign-in. It keeps it while
// the session lives and locks and stops it at every session end; a warm
// serve that nobody unlocks is stopped after WARM_SERVE_IDLE.
//
// Never worse than the per-call client, which answers whatever serve cannot:
// sign-in, sign-out and the server choice, and every call while serve
// cannot start, refuses, dies or times out (each request has the same
// limits as a child). A serve that failed is not started again for
// SERVE_RESTART_PAUSE, unless a sign-in comes first. A serve started before
// a session ended, or for another session key than the call's, is never
// asked. While serve holds the session unlocked, a session check needs no
// request at all (see status()).
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

#include "bw/resident_serve.h"
#include "bw/serve_answer.h"
#include "bw/vault_client.h"
#include "host/host.h"

namespace vantle {

inline constexpr std::chrono::seconds WARM_SERVE_IDLE{120};
inline constexpr std::chrono::seconds SERVE_RESTART_PAUSE{60};

class ResidentClient final : public VaultClient {
 public:
  // `fallback` answers what serve does not; `host` gives the clock, the
  // timers and the bw lane.
  ResidentClient(Host& host, VaultClient& fallback) : host_(host), fallback_(fallback) {}
  ~ResidentClient() override;
  ResidentClient(const ResidentClient&) = delete;
  ResidentClient& operator=(const ResidentClient&) = delete;

  Result<BwStatus> status(const SecretString* token) override;
  Result<SecretString> unlock(const SecretString& password) override;
  Result<void> sync(const SecretString* token) override;
  Result<SecretString> list_items(const SecretString* token) override;
  Result<void> configure_server(std::string_view address) override;
  Result<void> login_with_api_key(const SecretString& client_id,
                                  const SecretString& client_secret) override;
  Result<SecretString> login_with_password(const PasswordLogin& login) override;
  Result<void> logout() override;
  Result<std::string> version() override;
  void session_ended() override;
  void shut_down() override;

 private:
  // The serve to ask for a call with `token` (nullptr: no session), after
  // stopping one that may not be asked; nullptr when there is none.
  ResidentServe* serve_for(const SecretString* token);
  // Starts serve for `token` unless one runs or the restart pause is on;
  // `sessions` is the count of ended sessions when the call began, and
  // `account` the status that showed the account, when one did.
  void start_serve(const SecretString* token, std::uint64_t sessions,
                   const BwStatus* account = nullptr);
  // Stops the running serve, locked first when its session has ended.
  // `failed`: it let a call down, so the restart pause begins.
  void stop_serve(bool failed, std::chrono::seconds lock_limit = std::chrono::seconds(5));
  // One request; nullopt when serve failed it (serve is then stopped).
  std::optional<ServeReply> ask(ResidentServe& serve, std::string_view method,
                                std::string_view path, std::string_view json_body = {});
  void arm_idle_timer();
  void stop_if_idle();

  Host& host_;
  VaultClient& fallback_;

  // Held by the lane for each call; only `shut_down` tries it from elsewhere,
  // for a while.
  std::mutex mutex_;
  std::unique_ptr<ResidentServe> serve_;
  // Counts session ends; a serve belongs to the count it was started under.
  std::atomic<std::uint64_t> ended_sessions_{0};
  std::uint64_t serve_sessions_ = 0;
  // The session key serve holds unlocked; none while it is locked (warm).
  std::optional<SecretString> serve_token_;
  // Started with a session key and not yet seen unlocked.
  bool unconfirmed_ = false;
  // The account serve was started for, as the last status showed it.
  std::optional<BwStatus> serve_account_;
  // Serve's last answer was a success: nothing has failed since it last
  // showed itself logged in (and, with a session key, unlocked).
  bool last_answer_succeeded_ = false;
  // Serve synced and has listed no items since: an empty listing from it
  // may be one it gives before it has caught up with its own sync.
  bool listing_may_lag_ = false;
  std::optional<MonoTime> no_start_before_;
  MonoTime last_used_{};
  std::optional<TimerId> idle_timer_;
};

}  // namespace vantle
