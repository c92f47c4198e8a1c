/*
 * Decides which secrets a typing key sends for an item, and words the error when typing stops
 * early. The plan keeps the secrets and their display names in the same order, so the count of
 * typed fields in an outcome can later be matched to the names alone, without touching the secrets
 * again.
 */
#include "typing/typing_plan.h"

#include <algorithm>
#include <utility>

namespace vantle {
namespace {

struct Wanted {
  SecretField field;
  const char* name;
};

// Either field is enough, so a card with only a holder is still treated as a card and the missing
// number is what gets reported.
bool is_card(const ItemSecrets& item) {
  return item.card_number.has_value() || item.card_holder.has_value();
}

std::string why(const TypingOutcome& outcome) {
  switch (outcome.stop) {
    case TypingStop::unsupported:
      return "this desktop offers no way to type into other windows";
    case TypingStop::no_target:
      return "no window of another program had the focus before the overlay";
    case TypingStop::not_back:
      return "the window you came from did not get the focus back";
    case TypingStop::focus_moved:
      return "the focus moved to another window";
    case TypingStop::refused:
      return outcome.detail.empty() ? "the desktop refused to type"
                                    : "the desktop refused to type (" + outcome.detail + ")";
    case TypingStop::session_ended:
      return "the vault was locked";
    case TypingStop::screen_locked:
      return "the screen was locked";
    case TypingStop::none:
      break;
  }
  // Reached for `none`, which is no reason to stop.
  return "typing stopped";
}

}  // namespace

std::expected<TypingPlan, CommandError> plan_typing(const ItemSecrets& item, TypingKey key) {
  const bool card = is_card(item);
  std::vector<Wanted> wanted;
  if (key == TypingKey::login) {
    wanted.push_back(card ? Wanted{SecretField::card_holder, "card holder name"}
                          : Wanted{SecretField::username, "username"});
  }
  wanted.push_back(card ? Wanted{SecretField::card_number, "card number"}
                        : Wanted{SecretField::password, "password"});

  TypingPlan plan;
  for (const Wanted& want : wanted) {
    // Fields are checked while the plan is built, and an early return drops the copies made so
    // far, so no partial plan gets out.
    const auto& value = secret_field(item, want.field);
    if (!value) {
      return std::unexpected(command_error(
          ErrorKind::missing_field,
          "Nothing was typed: the selected item has no " + std::string(want.name) + "."));
    }
    plan.request.fields.push_back(value->clone());
    plan.names.emplace_back(want.name);
  }
  return plan;
}

CommandError typing_stopped_error(const TypingOutcome& outcome,
                                  const std::vector<std::string>& names) {
  // Capped so that a count beyond the plan cannot go past the names.
  const std::size_t typed = std::min(outcome.fields_typed, names.size());
  if (outcome.stop == TypingStop::unsupported) {
    return command_error(ErrorKind::failed,
                         "Typing is not available on this desktop: copy with Enter instead.");
  }
  // A partial first field is excluded here, since some of its characters did go in.
  if (typed == 0 && !outcome.partial) {
    return command_error(ErrorKind::failed, "Nothing was typed: " + why(outcome) + ".");
  }
  std::string fields;
  for (std::size_t i = 0; i < names.size(); ++i) {
    fields += i == 0 ? "The " : "; the ";
    fields += names[i];
    // `typed` is also the index of the field in progress. With 1 typed and `partial` set, a login
    // reads "The username was typed; the password was typed only in part".
    if (i < typed) {
      fields += " was typed";
    } else if (i == typed && outcome.partial) {
      fields += " was typed only in part";
    } else {
      fields += " was not typed";
    }
  }
  return command_error(ErrorKind::failed, "Typing stopped: " + why(outcome) + ". " + fields + ".");
}

}  // namespace vantle
