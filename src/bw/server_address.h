// The server a sign-in connects bw to: one of the two clouds by region, or
// the user's own server by the address typed into the sign-in form. Every
// refusal here comes before any bw child starts.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/command_error.h"

namespace vantle {

// The address for `bw config server`: the cloud of region "us"/"usa" or
// "eu", or for region "self-hosted" the checked `server_url` (regions are
// trimmed and compared ignoring ASCII case). Fails with "invalid_input".
Result<std::string> login_server(std::string_view region,
                                 const std::optional<std::string>& server_url);

// A self-hosted server's address as bw is given it: trimmed, an absolute
// https address with a host and no user name, password, query or fragment,
// written as the URL Standard serialises it, without a trailing slash.
// Fails with "invalid_input" and a message that says what is wrong.
Result<std::string> self_hosted_server(std::string_view text);

}  // namespace vantle
