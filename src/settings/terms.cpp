#include "settings/terms.h"

#include <string>

#include "host/window_labels.h"

namespace vantle {
namespace {

using BindResult = std::expected<Job, std::string>;

std::expected<void, std::string> accept_now(TermsContext& context, const std::string& version) {
  const long long seconds = unix_seconds(context.host.clock().wall());
  if (seconds < 0) return std::unexpected("second time provided was later than self");
  return save_terms_acceptance(context.preferences, version, std::to_string(seconds));
}

// Announces the acceptance and brings the overlay up without the gate.
void continue_to_overlay(TermsContext& context, bool hide_terms_window) {
  context.host.emit("terms-accepted", nullptr);
  if (hide_terms_window && context.host.window_exists(TERMS_WINDOW)) {
    context.host.hide_window(TERMS_WINDOW);
  }
  if (context.host.window_exists(MAIN_WINDOW)) {
    context.host.set_window_focusable(MAIN_WINDOW, true);
    context.host.show_window(MAIN_WINDOW);
    context.host.focus_window(MAIN_WINDOW);
  }
}

// A command taking only `version`.
Command version_command(std::string name, TermsContext& context,
                        std::function<Outcome(TermsContext&, const std::string&)> handler) {
  return Command{std::move(name), RunsOn::main,
                 [&context, handler](ArgReader& args, const CallContext&) -> BindResult {
                   auto version = args.text("version");
                   if (!version) return std::unexpected(version.error());
                   return Job([&context, handler, version = std::move(*version)] {
                     return handler(context, version);
                   });
                 }};
}

Command plain_command(std::string name, TermsContext& context,
                      std::function<Outcome(TermsContext&)> handler) {
  return Command{std::move(name), RunsOn::main,
                 [&context, handler](ArgReader&, const CallContext&) -> BindResult {
                   return Job([&context, handler] { return handler(context); });
                 }};
}

}  // namespace

bool is_terms_version_accepted(PreferencesRecord& preferences, std::string_view version) {
  auto terms = read_terms(preferences);
  return terms && terms->version == version;
}

void register_terms_commands(Dispatcher& dispatcher, TermsContext& context) {
  dispatcher.add(version_command("terms_is_accepted", context,
                                 [](TermsContext& c, const std::string& version) -> Outcome {
                                   return Json(is_terms_version_accepted(c.preferences, version));
                                 }));

  dispatcher.add(version_command(
      "terms_get_acceptance_status", context,
      [](TermsContext& c, const std::string& version) -> Outcome {
        auto terms = read_terms(c.preferences);
        const bool accepted = terms && terms->version == version;
        Json status = Json::object();
        status["accepted"] = accepted;
        status["accepted_at"] = accepted ? Json(terms->accepted_at) : Json(nullptr);
        return status;
      }));

  dispatcher.add(Command{
      "terms_save_acceptance", RunsOn::main,
      [&context](ArgReader& args, const CallContext&) -> BindResult {
        auto version = args.text("version");
        if (!version) return std::unexpected(version.error());
        auto accepted_at = args.text("acceptedAt");
        if (!accepted_at) return std::unexpected(accepted_at.error());
        return Job([&context, version = std::move(*version),
                    accepted_at = std::move(*accepted_at)]() -> Outcome {
          return to_outcome(save_terms_acceptance(context.preferences, version, accepted_at));
        });
      }});

  dispatcher.add(version_command("terms_accept", context,
                                 [](TermsContext& c, const std::string& version) -> Outcome {
                                   return to_outcome(accept_now(c, version));
                                 }));

  dispatcher.add(version_command(
      "terms_accept_and_continue", context,
      [](TermsContext& c, const std::string& version) -> Outcome {
        if (auto saved = accept_now(c, version); !saved) return text_failure(saved.error());
        continue_to_overlay(c, true);
        return Json(nullptr);
      }));

  dispatcher.add(plain_command("terms_clear_acceptance", context, [](TermsContext& c) {
    return to_outcome(clear_terms_acceptance(c.preferences));
  }));

  dispatcher.add(plain_command("terms_notify_accepted", context, [](TermsContext& c) -> Outcome {
    continue_to_overlay(c, false);
    return Json(nullptr);
  }));

  dispatcher.add(
      plain_command("terms_dismiss_if_accepted", context, [](TermsContext& c) -> Outcome {
        if (!is_terms_version_accepted(c.preferences, TERMS_VERSION)) return Json(false);
        if (c.host.window_exists(TERMS_WINDOW)) c.host.hide_window(TERMS_WINDOW);
        return Json(true);
      }));
}

}  // namespace vantle
