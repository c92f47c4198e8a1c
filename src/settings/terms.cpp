/*
 * Records which terms version the user accepted and when, and answers whether a given version is
 * the accepted one. Acceptance is a comparison with the stored version, so a new version counts as
 * not accepted until it is saved in turn. The commands either only touch the record or also move
 * the windows on through the context's callbacks.
 */
#include "settings/terms.h"

#include <string>

namespace vantle {
namespace {

std::expected<void, std::string> accept_now(TermsContext& context, const std::string& version) {
  const long long seconds = unix_seconds(context.clock.wall());
  // A clock set before 1970 gives a negative count; it is refused and nothing is saved.
  if (seconds < 0) return std::unexpected("second time provided was later than self");
  return save_terms_acceptance(context.preferences, version, std::to_string(seconds));
}

Json acceptance_status(PreferencesRecord& preferences, const std::string& version) {
  auto terms = read_terms(preferences);
  // The null check comes first, as there may be no stored terms to compare.
  const bool accepted = terms && terms->version == version;
  Json status = Json::object();
  status["accepted"] = accepted;
  // The time of another version's acceptance is withheld: with "A" stored, asking about "B" gives
  // false and null.
  status["accepted_at"] = accepted ? Json(terms->accepted_at) : Json(nullptr);
  return status;
}

}  // namespace

bool is_terms_version_accepted(PreferencesRecord& preferences, std::string_view version) {
  auto terms = read_terms(preferences);
  return terms && terms->version == version;
}

void register_terms_commands(Dispatcher& dispatcher, TermsContext& context) {
  TermsContext& c = context;
  const auto version = args(arg::text("version"));
  dispatcher.add(command("terms_is_accepted", RunsOn::main, version, [&c](const std::string& v) {
    return is_terms_version_accepted(c.preferences, v);
  }));
  dispatcher.add(
      command("terms_get_acceptance_status", RunsOn::main, version,
              [&c](const std::string& v) { return acceptance_status(c.preferences, v); }));
  dispatcher.add(command("terms_save_acceptance", RunsOn::main,
                         args(arg::text("version"), arg::text("acceptedAt")),
                         [&c](const std::string& v, const std::string& accepted_at) {
                           return save_terms_acceptance(c.preferences, v, accepted_at);
                         }));
  dispatcher.add(command("terms_accept", RunsOn::main, version,
                         [&c](const std::string& v) { return accept_now(c, v); }));
  dispatcher.add(command("terms_accept_and_continue", RunsOn::main, version,
                         [&c](const std::string& v) -> Outcome {
                           // A failed save returns here, so the overlay is not brought up on an
                           // acceptance that was not recorded.
                           if (auto saved = accept_now(c, v); !saved) {
                             return text_failure(saved.error());
                           }
                           c.continue_to_overlay(true);
                           return Json(nullptr);
                         }));
  dispatcher.add(command("terms_clear_acceptance", RunsOn::main,
                         [&c] { return clear_terms_acceptance(c.preferences); }));
  // Passes false, so unlike terms_accept_and_continue it leaves hiding the terms window to others,
  // and it saves nothing.
  dispatcher.add(
      command("terms_notify_accepted", RunsOn::main, [&c] { c.continue_to_overlay(false); }));
  dispatcher.add(command("terms_dismiss_if_accepted", RunsOn::main, [&c] {
    // Checks the version built into the program, not one named by the page; on false the window
    // stays.
    if (!is_terms_version_accepted(c.preferences, TERMS_VERSION)) return false;
    c.hide_terms_window();
    return true;
  }));
}

}  // namespace vantle
