/*
 * Duplicates a record of secrets field by field, and maps a SecretField value to the matching
 * member, so lookup_item_field can copy a single value out of a record.
 */
#include "vault/item_secrets.h"

namespace vantle {
namespace {

std::optional<SecretString> clone_of(const std::optional<SecretString>& value) {
  if (!value) return std::nullopt;
  return value->clone();
}

}  // namespace

ItemSecrets ItemSecrets::clone() const {
  // A member added to ItemSecrets but not listed here would come out absent in each copy, and
  // rebuild_view fills the shared view from such copies.
  return ItemSecrets{
      .username = clone_of(username),
      .password = clone_of(password),
      .totp = clone_of(totp),
      .url = clone_of(url),
      .card_brand = clone_of(card_brand),
      .card_number = clone_of(card_number),
      .card_exp_month = clone_of(card_exp_month),
      .card_exp_year = clone_of(card_exp_year),
      .card_code = clone_of(card_code),
      .card_holder = clone_of(card_holder),
  };
}

const std::optional<SecretString>& secret_field(const ItemSecrets& secrets, SecretField field) {
  switch (field) {
    case SecretField::username:
      return secrets.username;
    case SecretField::password:
      return secrets.password;
    case SecretField::totp:
      return secrets.totp;
    case SecretField::url:
      return secrets.url;
    case SecretField::card_brand:
      return secrets.card_brand;
    case SecretField::card_number:
      return secrets.card_number;
    case SecretField::card_exp_month:
      return secrets.card_exp_month;
    case SecretField::card_exp_year:
      return secrets.card_exp_year;
    case SecretField::card_code:
      return secrets.card_code;
    case SecretField::card_holder:
      return secrets.card_holder;
  }
  // Reached only by a value outside the enumerators. Being static, it outlives the call, so the
  // returned reference stays valid.
  static const std::optional<SecretString> none;
  return none;
}

}  // namespace vantle
