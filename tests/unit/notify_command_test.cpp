// notify_system_error answers only once the desktop knows whether the
// notification reached a server, and a page falls back to its own notice when
// it did not.
#include <gtest/gtest.h>

#include <optional>

#include "shell/app.h"
#include "support/inert_host.h"

namespace vantle {
namespace {

enum class Server { takes_it, refuses_it, drops_the_answer };

class NotifyingHost final : public testing::InertHost {
 public:
  explicit NotifyingHost(Server server) : server_(server) {}
  void notify(std::string_view, std::string_view, Delivered delivered) override {
    switch (server_) {
      case Server::takes_it:
        delivered(true);
        break;
      case Server::refuses_it:
        delivered(false);
        break;
      case Server::drops_the_answer: {
        // A desktop on its way out releases the callback without calling it.
        const Delivered released = std::move(delivered);
        break;
      }
    }
  }

 private:
  Server server_;
};

TEST(NotifyCommand, AnswersWhetherTheNotificationWasDelivered) {
  const struct {
    Server server;
    const char* error;  // none when delivered
  } cases[] = {
      {Server::takes_it, nullptr},
      {Server::refuses_it, "The notification was not delivered"},
      {Server::drops_the_answer, "The notification was not delivered"},
  };
  for (const auto& each : cases) {
    NotifyingHost host(each.server);
    App app(host);
    std::optional<Outcome> answer;
    app.invoke("notify_system_error", Json{{"message", "Vault is locked"}},
               [&answer](Outcome outcome) { answer = std::move(outcome); });
    ASSERT_TRUE(answer.has_value());
    if (each.error != nullptr) {
      ASSERT_FALSE(answer->has_value());
      ASSERT_TRUE(answer->error().is_string()) << answer->error().dump();
      EXPECT_STREQ(answer->error().get_ref<const std::string&>().c_str(), each.error);
    } else {
      EXPECT_TRUE(answer->has_value()) << answer->error().dump();
    }
  }
}

}  // namespace
}  // namespace vantle
