// The copyable values of one cached item. Every field is a SecretString, so
// each is wiped when the record is replaced, dropped or cleared.
#pragma once

#include <optional>

#include "core/secret_string.h"

namespace vantle {

// Each present text is trimmed and never empty.
struct ItemSecrets {
  std::optional<SecretString> username;
  std::optional<SecretString> password;
  std::optional<SecretString> totp;  // base32 secret or otpauth/steam address
  std::optional<SecretString> url;   // the item's first URL
  std::optional<SecretString> card_brand;
  std::optional<SecretString> card_number;
  std::optional<SecretString> card_exp_month;
  std::optional<SecretString> card_exp_year;
  std::optional<SecretString> card_code;
  std::optional<SecretString> card_holder;

  [[nodiscard]] ItemSecrets clone() const;
};

enum class SecretField {
  username,
  password,
  totp,
  url,
  card_brand,
  card_number,
  card_exp_month,
  card_exp_year,
  card_code,
  card_holder,
};

const std::optional<SecretString>& secret_field(const ItemSecrets& secrets, SecretField field);

}  // namespace vantle
