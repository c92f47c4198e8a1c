#include "bw/resident_client.h"

#include <array>
#include <cstdio>
#include <thread>

#include "bw/answer_shape.h"
#include "bw/child_process.h"
#include "bw/run_bw.h"
#include "bw/session.h"

namespace vantle {
namespace {

using SteadyClock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr std::string_view UNLOCKED = "unlocked";
constexpr std::string_view LOCKED = "locked";

CommandError refused_by_bw(const ServeReply& reply, std::string_view prefix) {
  if (reply.message.empty()) {
    return command_error(ErrorKind::failed, "bw returned a non-zero exit code");
  }
  return command_error(ErrorKind::failed, std::string(prefix) + reply.message);
}

// {"password": "..."}, escaped as JSON, in a buffer that is wiped.
SecretString unlock_body(const SecretString& password) {
  SecretString body;
  body.reserve(16 + 6 * password.size());
  body.append(R"({"password":")");
  for (const char c : password.view()) {
    if (c == '"' || c == '\\') {
      body.push_back('\\');
      body.push_back(c);
    } else if (static_cast<unsigned char>(c) < 0x20) {
      std::array<char, 7> escaped{};
      std::snprintf(escaped.data(), escaped.size(), "\\u%04x", static_cast<unsigned>(c));
      body.append(std::string_view(escaped.data(), 6));
    } else {
      body.push_back(c);
    }
  }
  body.append(R"("})");
  return body;
}

// The `bw status` object of a /status reply.
std::optional<BwStatus> status_of(const ServeReply& reply) {
  constexpr std::array<std::string_view, 2> path{"data", "template"};
  const auto text = json_member_text(reply.body.view(), path);
  if (!reply.success || !text) return std::nullopt;
  auto status = parse_status_output(*text);
  if (!status) return std::nullopt;
  return std::move(*status);
}

}  // namespace

ResidentClient::~ResidentClient() {
  const std::lock_guard hold(mutex_);
  stop_serve(false);
}

ResidentServe* ResidentClient::serve_for(const SecretString* token) {
  if (!serve_) return nullptr;
  const bool current = serve_sessions_ == ended_sessions_.load();
  const bool same_session =
      token != nullptr ? serve_token_ && *serve_token_ == *token : !serve_token_.has_value();
  if (!current || !same_session) {
    stop_serve(false);
    return nullptr;
  }
  if (!serve_->usable()) {
    stop_serve(true);
    return nullptr;
  }
  if (unconfirmed_) {
    // Started with the session key: asked only once it shows it unlocked.
    const auto reply = ask(*serve_, "GET", "/status");
    if (!reply) return nullptr;
    auto status = status_of(*reply);
    if (!status || status->status != UNLOCKED) {
      stop_serve(true);
      return nullptr;
    }
    unconfirmed_ = false;
    serve_account_ = std::move(*status);
  }
  last_used_ = host_.clock().monotonic();
  return serve_.get();
}

void ResidentClient::start_serve(const SecretString* token, std::uint64_t sessions,
                                 const BwStatus* account) {
  if (serve_) return;
  const MonoTime now = host_.clock().monotonic();
  if (no_start_before_ && now < *no_start_before_) return;
  auto started = ResidentServe::start(session_env(token));
  if (!started) {
    no_start_before_ = now + SERVE_RESTART_PAUSE;
    return;
  }
  serve_ = std::move(*started);
  serve_sessions_ = sessions;
  if (token != nullptr) serve_token_ = token->clone();
  unconfirmed_ = token != nullptr;
  if (account != nullptr) serve_account_ = *account;
  last_answer_succeeded_ = true;
  last_used_ = now;
  if (token == nullptr) arm_idle_timer();
}

void ResidentClient::stop_serve(bool failed, std::chrono::seconds lock_limit) {
  if (idle_timer_) host_.cancel_timer(*std::exchange(idle_timer_, std::nullopt));
  if (!serve_) return;
  // Locking clears the key bw keeps on disk for the session, which children
  // of a session that goes on still need: only a session that ended is
  // locked.
  const bool session_over = serve_sessions_ != ended_sessions_.load();
  if (serve_token_ && session_over && serve_->usable()) {
    // Its vault is unlocked: locked first, so no key stays in its data.
    const auto limit = std::min<std::chrono::milliseconds>(bw_no_progress_limit(), lock_limit);
    (void)serve_->exchange(format_serve_request("POST", "/lock"), ChildLimits{limit, limit},
                           SMALL_OUTPUT_CAP);
  }
  serve_.reset();
  serve_token_.reset();
  unconfirmed_ = false;
  serve_account_.reset();
  listing_may_lag_ = false;
  if (failed) no_start_before_ = host_.clock().monotonic() + SERVE_RESTART_PAUSE;
}

std::optional<ServeReply> ResidentClient::ask(ResidentServe& serve, std::string_view method,
                                              std::string_view path, std::string_view json_body) {
  const SecretString request = format_serve_request(method, path, json_body);
  auto answer = serve.exchange(request, bw_child_limits(), LISTING_OUTPUT_CAP);
  auto reply = answer ? read_serve_reply(std::move(*answer))
                      : std::expected<ServeReply, std::string>(std::unexpected(answer.error()));
  if (!reply) {
    stop_serve(true);
    return std::nullopt;
  }
  last_answer_succeeded_ = reply->success;
  return std::move(*reply);
}

void ResidentClient::arm_idle_timer() {
  if (idle_timer_) host_.cancel_timer(*idle_timer_);
  idle_timer_ = host_.start_timer(last_used_ + WARM_SERVE_IDLE,
                                  [this] { host_.run_on_bw_lane([this] { stop_if_idle(); }); });
}

void ResidentClient::stop_if_idle() {
  const std::lock_guard hold(mutex_);
  if (!serve_ || serve_token_) return;
  if (host_.clock().monotonic() - last_used_ >= WARM_SERVE_IDLE) {
    stop_serve(false);
  } else {
    arm_idle_timer();
  }
}

Result<BwStatus> ResidentClient::status(const SecretString* token) {
  const std::lock_guard hold(mutex_);
  const std::uint64_t sessions = ended_sessions_.load();
  if (ResidentServe* serve = serve_for(token)) {
    // Serve holds this session unlocked and has failed nothing since it
    // showed so: it stays unlocked until the session ends (which stops it)
    // or it dies (which serve_for notices). Nothing else can reach it to
    // lock it, and the CLI runs no lock timer in serve. So the status is
    // known without asking, for the account serve was started for.
    if (token != nullptr && last_answer_succeeded_ && serve_account_) {
      return BwStatus{std::string(UNLOCKED), serve_account_->user_email,
                      serve_account_->server_url};
    }
    if (auto reply = ask(*serve, "GET", "/status")) {
      // Only the state it is known to be in: anything else means it no
      // longer matches the CLI's data, and a child is asked instead.
      auto status = status_of(*reply);
      if (status && status->status == (serve_token_ ? UNLOCKED : LOCKED)) {
        serve_account_ = *status;
        return std::move(*status);
      }
      stop_serve(false);
    }
  }
  auto status = fallback_.status(token);
  if (status && status->status == LOCKED) {
    start_serve(nullptr, sessions, &*status);
  } else if (status && status->status == UNLOCKED && token != nullptr) {
    start_serve(token, sessions, &*status);
  }
  return status;
}

Result<SecretString> ResidentClient::unlock(const SecretString& password) {
  const std::lock_guard hold(mutex_);
  const std::uint64_t sessions = ended_sessions_.load();
  if (ResidentServe* serve = serve_for(nullptr)) {
    if (auto reply = ask(*serve, "POST", "/unlock", unlock_body(password).view())) {
      if (!reply->success) return std::unexpected(refused_by_bw(*reply, "bw failed: "));
      constexpr std::array<std::string_view, 2> path{"data", "raw"};
      const auto raw = json_member_text(reply->body.view(), path);
      auto token = raw ? json_string_value(*raw) : std::nullopt;
      if (token && !token->empty()) {
        serve_token_ = token->clone();
        if (idle_timer_) host_.cancel_timer(*std::exchange(idle_timer_, std::nullopt));
        return std::move(*token);
      }
      stop_serve(true);
    }
  }
  auto token = fallback_.unlock(password);
  // The new session key is not the one a running serve knows.
  if (token) {
    stop_serve(false);
    start_serve(&*token, sessions);
  }
  return token;
}

Result<void> ResidentClient::sync(const SecretString* token) {
  const std::lock_guard hold(mutex_);
  const std::uint64_t sessions = ended_sessions_.load();
  if (ResidentServe* serve = serve_for(token)) {
    if (auto reply = ask(*serve, "POST", "/sync")) {
      if (reply->success) {
        listing_may_lag_ = true;
        return {};
      }
      return std::unexpected(refused_by_bw(*reply, "bw sync failed: "));
    }
  }
  auto synced = fallback_.sync(token);
  if (synced && token != nullptr) start_serve(token, sessions);
  return synced;
}

Result<SecretString> ResidentClient::list_items(const SecretString* token) {
  const std::lock_guard hold(mutex_);
  const std::uint64_t sessions = ended_sessions_.load();
  if (ResidentServe* serve = serve_for(token)) {
    if (auto reply = ask(*serve, "GET", "/list/object/items")) {
      if (!reply->success) return std::unexpected(refused_by_bw(*reply, "bw failed: "));
      constexpr std::array<std::string_view, 2> path{"data", "data"};
      const auto items = json_member_text(reply->body.view(), path);
      if (items && items->starts_with('[')) {
        if (!listing_may_lag_ || !lists_nothing(*items)) {
          listing_may_lag_ = false;
          // Cut out of the answer where it lies, not copied: the listing
          // is the whole vault.
          const auto offset = static_cast<std::size_t>(items->data() - reply->body.data());
          reply->body.keep(offset, items->size());
          return std::move(reply->body);
        }
        // Serve answers a sync once the synced items are in its data file,
        // but its own copy of them is read back from that file a little
        // later (behind the file's lock, retried every 100-250 ms); a
        // listing in between comes back empty, successfully. A child reads
        // the file afresh: it lists what the sync stored, and serve, which
        // stays, converges on the same.
        auto listed = fallback_.list_items(token);
        if (listed && lists_nothing(listed->view())) listing_may_lag_ = false;
        return listed;
      }
      stop_serve(true);
    }
  }
  auto listed = fallback_.list_items(token);
  if (listed && token != nullptr) start_serve(token, sessions);
  return listed;
}

// The account commands change what bw holds on disk under a running serve:
// it is stopped first, and a sign-in starts a fresh one at once, whatever
// failed before.
Result<void> ResidentClient::configure_server(std::string_view address) {
  const std::lock_guard hold(mutex_);
  stop_serve(false);
  return fallback_.configure_server(address);
}

Result<void> ResidentClient::login_with_api_key(const SecretString& client_id,
                                                const SecretString& client_secret) {
  const std::lock_guard hold(mutex_);
  const std::uint64_t sessions = ended_sessions_.load();
  stop_serve(false);
  auto signed_in = fallback_.login_with_api_key(client_id, client_secret);
  if (signed_in) {
    no_start_before_.reset();
    start_serve(nullptr, sessions);
  }
  return signed_in;
}

Result<SecretString> ResidentClient::login_with_password(const PasswordLogin& login) {
  const std::lock_guard hold(mutex_);
  const std::uint64_t sessions = ended_sessions_.load();
  stop_serve(false);
  auto token = fallback_.login_with_password(login);
  if (token) {
    no_start_before_.reset();
    start_serve(&*token, sessions);
  }
  return token;
}

Result<void> ResidentClient::logout() {
  const std::lock_guard hold(mutex_);
  stop_serve(false);
  return fallback_.logout();
}

Result<std::string> ResidentClient::version() { return fallback_.version(); }

void ResidentClient::session_ended() {
  ++ended_sessions_;
  host_.run_on_bw_lane([this] {
    const std::lock_guard hold(mutex_);
    if (serve_ && serve_sessions_ != ended_sessions_.load()) stop_serve(false);
  });
}

void ResidentClient::shut_down() {
  ++ended_sessions_;
  // The lane may be stopping serve for the session that just ended, or be
  // in the middle of a call: that is waited for, a little.
  // Polled: a timed lock goes through pthread_mutex_clocklock, which
  // ThreadSanitizer does not see, so it would take the unlock for a fault.
  std::unique_lock hold(mutex_, std::defer_lock);
  const auto give_up = SteadyClock::now() + std::chrono::seconds(3);
  while (!hold.try_lock() && SteadyClock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (hold.owns_lock()) {
    stop_serve(false, std::chrono::seconds(1));
    return;
  }
  // A call is under way with serve or a child: both are ended where they
  // are, and the call fails.
  stop_running_children();
}

}  // namespace vantle
