#include "bw/check.h"

#include <array>
#include <string>

#include "bw/ensure_success.h"
#include "core/text.h"

namespace vantle {

Result<Json> bw_check() {
  constexpr std::array<std::string_view, 1> args = {"--version"};
  auto output = run_bw_checked(args);
  if (!output) return std::unexpected(output.error());

  const std::string text = decode_utf8_lossy(output->standard_output.view());
  const std::string_view version = trim(text);
  if (version.empty()) {
    return std::unexpected(
        command_error(ErrorKind::invalid_output, "bw returned empty version output"));
  }
  Json result = Json::object();
  result["version"] = version;
  return result;
}

void register_bw_check_command(Dispatcher& dispatcher) {
  dispatcher.add(command("bw_check", RunsOn::bw_lane, [] { return bw_check(); }));
}

}  // namespace vantle
