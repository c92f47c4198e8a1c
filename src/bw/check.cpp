#include "bw/check.h"

#include <array>
#include <string>

#include "bw/ensure_success.h"
#include "bw/run_bw.h"
#include "core/text.h"

namespace vantle {

Result<Json> bw_check() {
  constexpr std::array<std::string_view, 1> args = {"--version"};
  auto output = run_bw(args, {});
  if (!output) return std::unexpected(output.error());
  if (auto success = ensure_success(*output); !success) return std::unexpected(success.error());

  const std::string text = decode_utf8_lossy(output->standard_output.view());
  const std::string_view version = trim(text);
  if (version.empty()) {
    return std::unexpected(command_error("invalid_output", "bw returned empty version output"));
  }
  Json result = Json::object();
  result["version"] = version;
  return result;
}

void register_bw_check_command(Dispatcher& dispatcher) {
  dispatcher.add(Command{"bw_check", RunsOn::main,
                         [](ArgReader&, const CallContext&) -> std::expected<Job, std::string> {
                           return Job([] { return to_outcome(bw_check()); });
                         }});
}

}  // namespace vantle
