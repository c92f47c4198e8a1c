// Decodes one call's argument object by camel-case key. Every failure is the
// command layer's refusal text, naming the command and the key. A JSON null
// counts as absent for optional arguments.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "core/secret_string.h"

namespace vantle {

template <class T>
using Decoded = std::expected<T, std::string>;

class ArgReader {
 public:
  ArgReader(std::string_view command, Json& args) : command_(command), args_(args) {}

  Decoded<std::string> text(std::string_view key);
  Decoded<std::optional<std::string>> optional_text(std::string_view key);
  // Moves a secret out of the arguments; the copy left in them is wiped.
  Decoded<SecretString> secret(std::string_view key);
  Decoded<std::optional<SecretString>> optional_secret(std::string_view key);
  Decoded<std::uint64_t> non_negative(std::string_view key);
  Decoded<std::optional<std::uint64_t>> optional_non_negative(std::string_view key);
  Decoded<std::vector<std::string>> text_list(std::string_view key);
  Decoded<Json> object(std::string_view key);
  // The value as the page sent it, null when absent; for a handler that
  // answers every value it does not accept with an error of its own.
  Decoded<Json> value(std::string_view key);

 private:
  const Json* find(std::string_view key) const;
  Json* find(std::string_view key);
  std::string missing(std::string_view key) const;
  std::string wrong_type(std::string_view key, std::string_view expected) const;

  std::string command_;
  Json& args_;
};

}  // namespace vantle
