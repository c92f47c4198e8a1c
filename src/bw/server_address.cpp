/*
 * Turns the region and address of a sign-in into the one server string bw is given, or into an
 * invalid_input error. login_server chooses between a cloud address from server_for_region and
 * self_hosted_server, which parses the typed text, refuses parts that a server address may not
 * have and rebuilds it from the parsed pieces.
 */
#include "bw/server_address.h"

#include "bw/bw_commands.h"
#include "core/text.h"
#include "url/url.h"

namespace vantle {
namespace {

std::unexpected<CommandError> refused(std::string message) {
  return std::unexpected(command_error(ErrorKind::invalid_input, std::move(message)));
}

}  // namespace

Result<std::string> self_hosted_server(std::string_view text) {
  const std::string_view trimmed = trim(text);
  if (trimmed.empty()) return refused("Enter the Server URL of your self-hosted server.");
  const auto url = parse_url(trimmed);
  if (!url) {
    return refused(
        "The Server URL is not a valid address. Enter it in full, like "
        "https://vault.example.com.");
  }
  if (url->scheme.view() != "https") {
    return refused("The Server URL must start with https:// (bw refuses other addresses).");
  }
  if (!url->host || url->host->view().empty()) return refused("The Server URL has no host.");
  if (!url->username.view().empty() || !url->password.view().empty()) {
    return refused("The Server URL must not contain a user name or password.");
  }
  // This test and the next ask whether the part is present, not whether it has any text.
  if (url->fragment) return refused("The Server URL must not contain a fragment (#).");
  if (url->query) return refused("The Server URL must not contain a query (?).");

  std::string address = "https://";
  address += url->host->view();
  if (url->port) address += ":" + std::to_string(*url->port);
  address += url->path.view();
  // A host h with port 8443 and path /bw/ ends as h:8443/bw behind the scheme.
  if (address.ends_with('/')) address.pop_back();
  return address;
}

Result<std::string> login_server(std::string_view region,
                                 const std::optional<std::string>& server_url) {
  // A missing server_url is passed on as empty text and so gets the refusal for an empty field.
  // For the other regions it is not looked at.
  if (ascii_lower(trim(region)) == "self-hosted")
    return self_hosted_server(server_url.value_or(""));
  auto cloud = server_for_region(region);
  if (!cloud) return refused("Unsupported region. Choose USA or EU.");
  return std::string(*cloud);
}

}  // namespace vantle
