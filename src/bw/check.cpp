/*
 * Answers a command with the version the vault client reports, passing its error on unchanged and
 * turning an empty version into an invalid_output error.
 */
#include "bw/check.h"

#include <string>

namespace vantle {

Result<Json> bw_check(VaultClient& client) {
  auto version = client.version();
  if (!version) return std::unexpected(version.error());
  if (version->empty()) {
    return std::unexpected(
        command_error(ErrorKind::invalid_output, "bw returned empty version output"));
  }
  Json result = Json::object();
  result["version"] = *version;
  return result;
}

void register_bw_check_command(Dispatcher& dispatcher, VaultClient& client) {
  // The handler holds `client` by reference, so the client must outlive every run of it.
  dispatcher.add(command("bw_check", RunsOn::bw_lane, [&client] { return bw_check(client); }));
}

}  // namespace vantle
