// One element of the `bw list items` output, as read from its JSON: the
// fields the cache keeps, not yet trimmed or defaulted except where noted.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/secret_string.h"

namespace vantle {

struct ListedItem {
  std::string id;         // never empty
  std::string name;       // "Untitled" when the member was not a string
  std::string item_type;  // "login", "secure_note", "card", "identity" or "unknown"
  std::vector<std::string> urls{};
  std::optional<std::string> username{};
  std::optional<SecretString> password{};
  std::optional<SecretString> totp{};
  // Card texts are already trimmed and absent when blank.
  std::optional<std::string> card_brand{};
  std::optional<SecretString> card_number{};
  std::optional<std::string> card_exp_month{};
  std::optional<std::string> card_exp_year{};
  std::optional<SecretString> card_code{};
  std::optional<SecretString> card_holder{};
};

}  // namespace vantle
