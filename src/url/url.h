// Parses a text as an absolute URL by the basic URL parser of the WHATWG URL
// Standard, with no base URL. This is how a TOTP source is told apart from a
// bare base32 secret, and how its scheme, host, path and query are read.
// Every component is held in a cleansing buffer: the text is a secret.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/secret_string.h"

namespace vantle {

struct Url {
  SecretString scheme;  // lower case, without ":"
  SecretString username;
  SecretString password;
  std::optional<SecretString> host;  // serialized; nullopt when the URL has no host
  std::optional<std::uint16_t> port;
  bool has_opaque_path = false;
  SecretString path;                     // serialized: the opaque path, or "/" and each segment
  std::optional<SecretString> query;     // without "?"
  std::optional<SecretString> fragment;  // without "#"
};

bool is_special_scheme(std::string_view scheme);

// nullopt when the Standard's parser returns failure.
std::optional<Url> parse_url(std::string_view text);

}  // namespace vantle
