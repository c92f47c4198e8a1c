#include <gtest/gtest.h>

#include <optional>

#include "command/dispatcher.h"
#include "support/queue_host.h"

namespace vantle {
namespace {

// Registers a command whose handler records that it ran.
Command recording_command(std::string name, RunsOn runs_on, int& runs,
                          std::function<Outcome(ArgReader&)> decode) {
  return Command{std::move(name), runs_on,
                 [&runs, decode](ArgReader& args, const CallContext&)
                     -> std::expected<Job, std::string> {
                   Outcome decoded = decode(args);
                   if (!decoded) return std::unexpected(decoded.error().get<std::string>());
                   return Job([&runs, value = *decoded]() -> Outcome {
                     ++runs;
                     return value;
                   });
                 }};
}

Outcome limit_arg(ArgReader& args) {
  auto limit = args.optional_non_negative("limit");
  if (!limit) return std::unexpected(Json(limit.error()));
  return limit->has_value() ? Json(**limit) : Json(20);
}

Outcome minutes_arg(ArgReader& args) {
  auto minutes = args.non_negative("minutes");
  if (!minutes) return std::unexpected(Json(minutes.error()));
  return Json(*minutes);
}

class Fixture {
 public:
  testing::QueueHost host;
  Dispatcher dispatcher{host};
  int runs = 0;

  Fixture() {
    dispatcher.add(recording_command("vault_search", RunsOn::main, runs, limit_arg));
    dispatcher.add(recording_command("settings_set_session_ttl_min", RunsOn::main, runs,
                                     minutes_arg));
    dispatcher.add(recording_command("open_settings", RunsOn::task, runs, limit_arg));
  }

  // The answer lands in `answer_` whenever the dispatcher gives it.
  std::optional<Outcome>& call(std::string_view name, Json args) {
    answer_.reset();
    dispatcher.dispatch(name, std::move(args), CallContext{"main"},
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
  const Case cases[] = {
      {"name differing in case", "Vault_Search", Json::object(), {"Vault_Search"}},
      {"unknown name", "vault_find", Json::object(), {"vault_find"}},
      {"negative integer", "vault_search", {{"limit", -1}}, {"vault_search", "limit"}},
      {"fractional integer", "vault_search", {{"limit", 2.5}}, {"vault_search", "limit"}},
      {"number as string", "settings_set_session_ttl_min", {{"minutes", "240"}},
       {"settings_set_session_ttl_min", "minutes"}},
      {"missing required", "settings_set_session_ttl_min", Json::object(),
       {"settings_set_session_ttl_min", "minutes"}},
      {"null for required", "settings_set_session_ttl_min", {{"minutes", nullptr}},
       {"minutes"}},
  };
  for (const auto& c : cases) {
    Fixture f;
    auto& answer = f.call(c.command, c.args);
    ASSERT_TRUE(answer.has_value()) << c.name;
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
  f.host.workers.front()();
  f.host.workers.pop_front();
  EXPECT_EQ(f.runs, 1);
  EXPECT_FALSE(answer.has_value()) << "answered before coming back to the main thread";
  f.host.drain();
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(**answer, 20);
}

}  // namespace
}  // namespace vantle
