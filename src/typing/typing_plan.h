// What a typing key types for one cached item, and what the overlay says
// when typing stops short.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "core/command_error.h"
#include "host/typing.h"
#include "vault/item_secrets.h"

namespace vantle {

enum class TypingKey {
  primary,  // Shift+Enter: the password, or a card's number
  login,    // Ctrl+Shift+V: username, Tab, password; a card's holder, Tab, number
};

// The fields to type in order, with their names for the messages. A card
// is an item with card fields. A field the item lacks refuses the whole
// request: half a login typed is worse than none.
struct TypingPlan {
  TypingRequest request;
  std::vector<std::string> names;
};
std::expected<TypingPlan, CommandError> plan_typing(const ItemSecrets& item, TypingKey key);

// The notice for an outcome that stopped short; `names` are the plan's.
CommandError typing_stopped_error(const TypingOutcome& outcome,
                                  const std::vector<std::string>& names);

}  // namespace vantle
