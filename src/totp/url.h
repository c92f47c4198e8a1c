// Parses a text as an absolute URL by the basic URL parser of the WHATWG URL
// Standard, with no base URL. This is how a TOTP source is told apart from a
// bare base32 secret, and how its scheme, host, path and query are read.
// Every component is held in a cleansing buffer: the text is a secret.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "totp/secret_buffer.h"

namespace vantle::totp {

struct Url {
  SecretBytes scheme;  // lower case, without ":"
  SecretBytes username;
  SecretBytes password;
  std::optional<SecretBytes> host;  // serialized; nullopt when the URL has no host
  std::optional<std::uint16_t> port;
  bool has_opaque_path = false;
  SecretBytes path;                     // serialized: the opaque path, or "/" and each segment
  std::optional<SecretBytes> query;     // without "?"
  std::optional<SecretBytes> fragment;  // without "#"
};

bool is_special_scheme(std::string_view scheme);

// nullopt when the Standard's parser returns failure.
std::optional<Url> parse_url(std::string_view text);

}  // namespace vantle::totp
