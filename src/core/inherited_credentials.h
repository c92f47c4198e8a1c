// The bw credentials a user may keep in their shell's environment. They are
// for bw alone, and bw children get them only from the call that needs them
// (a session token we hold, the master password of an unlock, an API key of
// a sign-in). Every other child of ours (the engine's web and network
// processes, the D-Bus proxy, the browser that opens an address) inherits the
// program's own environment, so the program drops them from it at start.
#pragma once

#include <array>
#include <string_view>

namespace vantle {

inline constexpr std::array<std::string_view, 4> CREDENTIAL_VARIABLES = {
    "BW_SESSION", "BW_PASSWORD", "BW_CLIENTID", "BW_CLIENTSECRET"};

// Removes CREDENTIAL_VARIABLES from the process environment. Call once at
// start, before any thread or child exists (unsetenv is not thread-safe).
void forget_inherited_credentials();

}  // namespace vantle
