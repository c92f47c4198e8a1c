#include "typing/typing_commands.h"

#include <future>
#include <memory>
#include <string>
#include <utility>

#include "settings/privacy.h"
#include "typing/typing_plan.h"
#include "vault/secret_lookup.h"

namespace vantle {
namespace {

// What a typing command notes as it is taken: the session ends and screen
// locks so far. Typing goes on only while neither has moved.
struct TypingTaken {
  std::uint64_t session_ends = 0;
  std::uint64_t screen_locks = 0;
};

// The argument that notes it, read on the main thread as the call is taken.
struct TakenNow {
  using type = TypingTaken;
  TypingContext* context;
  Decoded<TypingTaken> read(ArgReader&) const {
    return TypingTaken{session_ends(context->session), context->screen_locks};
  }
};

// The plan for one item, read under the vault lock; the lock is released
// before anything is typed.
std::expected<TypingPlan, CommandError> plan_for_item(TypingContext& context,
                                                      const std::string& item_id, TypingKey key) {
  if (!types_logins(context.preferences)) {
    return std::unexpected(
        command_error(ErrorKind::invalid_input, "Typing is turned off in the settings."));
  }
  if (!current_token(context.session)) return std::unexpected(no_session_error());
  auto state = context.vault.lock();
  const ItemSecrets* item = find_item_secrets(*state, item_id);
  if (item == nullptr) {
    return std::unexpected(
        command_error(ErrorKind::missing_field, "Selected item is no longer in the cache"));
  }
  return plan_typing(*item, key);
}

// On a worker: the overlay hides and the desktop types on the main thread,
// while this waits for the outcome.
Result<void> type_item(TypingContext& context, const std::string& item_id, TypingKey key,
                       TypingTaken taken) {
  auto plan = plan_for_item(context, item_id, key);
  if (!plan) return std::unexpected(std::move(plan.error()));
  // Asked on the main thread before each key: reads two counters and the
  // session record, never waits for bw. It notes a screen lock for the
  // notice; the outcome, read after typing ended, orders the two.
  auto screen_locked = std::make_shared<bool>(false);
  plan->request.may_go_on = [&context, taken, screen_locked] {
    *screen_locked = context.screen_locks != taken.screen_locks;
    return !*screen_locked && session_lasts(context.session, taken.session_ends);
  };

  std::promise<TypingOutcome> ended;
  std::future<TypingOutcome> outcome = ended.get_future();
  context.host.run_on_main(
      [&context, request = std::move(plan->request), ended = std::move(ended)]() mutable {
        context.hide_overlay();
        context.host.type_into_target(std::move(request),
                                      [ended = std::move(ended)](TypingOutcome result) mutable {
                                        ended.set_value(std::move(result));
                                      });
      });
  TypingOutcome result{TypingStop::refused};
  try {
    result = outcome.get();
  } catch (const std::future_error&) {
    // The desktop dropped the request unanswered (it is quitting).
  }
  if (result.stop == TypingStop::none) return {};
  if (result.stop == TypingStop::session_ended && *screen_locked) {
    result.stop = TypingStop::screen_locked;
  }
  context.host.run_on_main([&context] { context.show_overlay(); });
  return std::unexpected(typing_stopped_error(result, plan->names));
}

}  // namespace

void register_typing_commands(Dispatcher& dispatcher, TypingContext& context) {
  TypingContext& c = context;
  const TakenNow taken{&c};
  dispatcher.add(command("type_password", RunsOn::task, args(arg::text("itemId"), taken),
                         [&c](const std::string& item_id, TypingTaken when) {
                           return type_item(c, item_id, TypingKey::primary, when);
                         }));
  dispatcher.add(command("type_login", RunsOn::task, args(arg::text("itemId"), taken),
                         [&c](const std::string& item_id, TypingTaken when) {
                           return type_item(c, item_id, TypingKey::login, when);
                         }));
}

void note_screen_locked(TypingContext& context) { ++context.screen_locks; }

}  // namespace vantle
