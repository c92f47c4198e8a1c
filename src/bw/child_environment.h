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
// Each entry of the result is one "NAME=value" string.
std::vector<SecretString> child_environment(const char* const* inherited,
                                            std::span<const EnvPair> added);

}  // namespace vantle
