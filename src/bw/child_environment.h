// The environment a `bw` child starts with: ours without the CLI's credential
// and debug variables, with prompts switched off, plus what the call adds.
#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "core/secret_string.h"

namespace vantle {

// One variable a call sets for its child. The caller owns the value.
struct EnvPair {
  std::string_view name;
  std::string_view value;
};

// BW_SESSION set to `token` when one is given, else nothing. The pair points
// into the token, which must outlive the run it is passed to.
std::vector<EnvPair> session_env(const SecretString* token);

// `inherited` is a NULL-terminated "NAME=value" array such as `environ`.
// Each entry of the result is one "NAME=value" string. A non-empty
// `path_front` (the folder of the Node a `bw` script needs, see locate.h)
// goes in front of the inherited PATH, or before the system folders when
// none is inherited.
std::vector<SecretString> child_environment(const char* const* inherited,
                                            std::span<const EnvPair> added,
                                            std::string_view path_front = {});

}  // namespace vantle
