/*
 * Registers small handlers with a Dispatcher and checks what a caller gets back for each call.
 * Arguments are checked before a handler runs, and a refusal is an error text. Commands for the
 * main thread answer during dispatch, while the others queue a worker on the host and deliver
 * their answer only after the host is drained. The last test builds its own dispatcher to show how
 * handler results turn into JSON.
 */
#include "command/dispatcher.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "support/queue_host.h"

namespace vantle {
namespace {

class Fixture {
 public:
  testing::QueueHost host;
  // Refers to host, so it has to be declared after it.
  Dispatcher dispatcher{host};
  // Counts handler runs, which lets a test tell a refused call from one that ran and failed.
  int runs = 0;

  // The handlers capture `this`, so a Fixture must stay where it was built.
  Fixture() {
    // Registered below under both a main-thread and a task command, so the two ways of running can
    // be compared with the same handler.
    const auto limit_or_20 = [this](std::optional<std::uint64_t> limit) {
      ++runs;
      return limit ? Json(*limit) : Json(20);
    };
    dispatcher.add(command("vault_search", RunsOn::main, args(arg::optional_non_negative("limit")),
                           limit_or_20));
    dispatcher.add(command("settings_set_session_ttl_min", RunsOn::main,
                           args(arg::non_negative("minutes")), [this](std::uint64_t minutes) {
                             ++runs;
                             return minutes;
                           }));
    dispatcher.add(command("open_settings", RunsOn::task, args(arg::optional_non_negative("limit")),
                           limit_or_20));
    // Throws only after counting the run, so the test can see that the handler was really entered.
    dispatcher.add(command("bw_status", RunsOn::bw_lane, [this]() -> Json {
      ++runs;
      throw std::bad_alloc();
    }));
  }

  // The answer lands in `answer_` whenever the dispatcher gives it.
  std::optional<Outcome>& call(std::string_view name, Json args) {
    answer_.reset();
    dispatcher.dispatch(name, std::move(args),
                        [this](Outcome outcome) { answer_ = std::move(outcome); });
    return answer_;
  }

 private:
  std::optional<Outcome> answer_;
};

TEST(Dispatcher, RefusalsAreTextsNamingCommandAndKeyAndRunNoHandler) {
  struct Case {
    const char* name;
    const char* command;
    Json args;
    std::vector<std::string> mentions;
  };
  // Each row lists the words its refusal has to contain: the command name, the offending key or
  // both. Names are matched by exact case, and numbers are not converted from strings or rounded,
  // so "240" and 2.5 are refused.
  const Case cases[] = {
      {"name differing in case", "Vault_Search", Json::object(), {"Vault_Search"}},
      {"unknown name", "vault_find", Json::object(), {"vault_find"}},
      {"negative integer", "vault_search", {{"limit", -1}}, {"vault_search", "limit"}},
      {"fractional integer", "vault_search", {{"limit", 2.5}}, {"vault_search", "limit"}},
      {"number as string",
       "settings_set_session_ttl_min",
       {{"minutes", "240"}},
       {"settings_set_session_ttl_min", "minutes"}},
      {"missing required",
       "settings_set_session_ttl_min",
       Json::object(),
       {"settings_set_session_ttl_min", "minutes"}},
      {"null for required", "settings_set_session_ttl_min", {{"minutes", nullptr}}, {"minutes"}},
  };
  for (const auto& c : cases) {
    // A new fixture for each case starts the run counter at 0 again.
    Fixture f;
    auto& answer = f.call(c.command, c.args);
    ASSERT_TRUE(answer.has_value()) << c.name;
    // The outer optional says that an answer came, the inner value that it was a success; here the
    // first must hold and the second must not.
    ASSERT_FALSE(answer->has_value()) << c.name;
    ASSERT_TRUE(answer->error().is_string()) << c.name;
    for (const auto& word : c.mentions) {
      EXPECT_NE(answer->error().get<std::string>().find(word), std::string::npos)
          << c.name << ": " << answer->error();
    }
    EXPECT_EQ(f.runs, 0) << c.name;
  }
}

TEST(Dispatcher, OptionalArgumentAbsentOrNullTakesTheDefault) {
  // A missing key and an explicit null both reach the handler as an empty optional, which it
  // answers with 20.
  for (Json args : {Json::object(), Json{{"limit", nullptr}}}) {
    Fixture f;
    auto& answer = f.call("vault_search", args);
    ASSERT_TRUE(answer && answer->has_value());
    EXPECT_EQ(**answer, 20);
  }
  Fixture f;
  EXPECT_EQ(**f.call("vault_search", {{"limit", 3}}), 3);
}

TEST(Dispatcher, TaskCommandsReturnAtOnceAndAnswerOnTheMainThreadLater) {
  Fixture f;
  auto& answer = f.call("open_settings", Json::object());
  EXPECT_FALSE(answer.has_value());
  EXPECT_EQ(f.runs, 0);
  ASSERT_EQ(f.host.workers.size(), 1u);
  // Runs the queued worker by hand, to look at the moment between the handler's end and the
  // answer's delivery.
  f.host.workers.front()();
  f.host.workers.pop_front();
  EXPECT_EQ(f.runs, 1);
  EXPECT_FALSE(answer.has_value()) << "answered before coming back to the main thread";
  // The finished answer waits in the host until this call delivers it.
  f.host.drain();
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(**answer, 20);
}

TEST(Dispatcher, AnExceptionOffTheMainThreadFailsTheOneCommand) {
  Fixture f;
  auto& answer = f.call("bw_status", Json::object());
  ASSERT_EQ(f.host.workers.size(), 1u);
  f.host.workers.front()();
  f.host.workers.pop_front();
  f.host.drain();
  EXPECT_EQ(f.runs, 1);
  ASSERT_TRUE(answer.has_value());
  ASSERT_FALSE(answer->has_value());
  // The answer names the command and leaves out the exception's own text.
  EXPECT_EQ(answer->error(), "bw_status failed");
}

// What each kind of handler result becomes, and which refusal wins when
// several arguments are wrong.
TEST(CommandBuilder, AnswersInTheFormTheHandlerReturnsAndRefusesAtTheFirstBadKey) {
  testing::QueueHost host;
  Dispatcher dispatcher{host};
  std::string seen_secret;
  // A handler that returns nothing is answered with null.
  dispatcher.add(command("nothing", RunsOn::main, [] {}));
  // A command error is answered as an object with kind and message, while the plain string error
  // of the next command stays a string.
  dispatcher.add(command("object_failure", RunsOn::main, []() -> Result<int> {
    return std::unexpected(command_error(ErrorKind::unauthenticated, "locked"));
  }));
  dispatcher.add(command("text_failure", RunsOn::main, []() -> std::expected<void, std::string> {
    return std::unexpected("no");
  }));
  // The values are passed to the handler in the order in which the arguments are declared here.
  dispatcher.add(command("pair", RunsOn::main,
                         args(arg::text("first"), arg::secret("second"), arg::text_list("third")),
                         [&seen_secret](const std::string& first, const SecretString& second,
                                        const std::vector<std::string>& third) {
                           // The secret is recorded separately because the answer holds only the
                           // first text and the length of the list: "a" and two entries give
                           // "a:2".
                           seen_secret = std::string(second.view());
                           return first + ":" + std::to_string(third.size());
                         }));
  const auto call = [&dispatcher](std::string_view name, Json args) {
    std::optional<Outcome> answer;
    dispatcher.dispatch(name, std::move(args),
                        [&answer](Outcome outcome) { answer = std::move(outcome); });
    // The commands here run on the main thread and so have answered by the time dispatch returns;
    // value() would throw if one had not.
    return answer.value();
  };

  EXPECT_EQ(call("nothing", Json::object()), Outcome(Json(nullptr)));
  EXPECT_EQ(call("object_failure", Json::object()),
            Outcome(std::unexpected(Json{{"kind", "unauthenticated"}, {"message", "locked"}})));
  EXPECT_EQ(call("text_failure", Json::object()), Outcome(std::unexpected(Json("no"))));
  EXPECT_EQ(call("pair", {{"first", "a"}, {"second", "s3cret"}, {"third", {"x", "y"}}}),
            Outcome(Json("a:2")));
  EXPECT_EQ(seen_secret, "s3cret");

  // All three arguments are wrong: a number for a text, a missing secret and a text for a list.
  // The refusal has to name the first in declared order.
  const Outcome refused = call("pair", {{"first", 1}, {"third", "x"}});
  ASSERT_FALSE(refused.has_value());
  EXPECT_NE(refused.error().get<std::string>().find("`first`"), std::string::npos)
      << refused.error();
}

}  // namespace
}  // namespace vantle
