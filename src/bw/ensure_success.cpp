/*
 * Settles whether a finished child counts as a success and, if not, boils its stderr down to a
 * one-line message. run_bw_checked passes an error from run_bw on unchanged and puts finished
 * output through ensure_success, so its caller gets either the output or an error. A child ended
 * once its answer was complete counts as a success even without exit code 0.
 */
#include "bw/ensure_success.h"

#include <string>

#include "bw/run_bw.h"
#include "core/text.h"

namespace vantle {

bool is_cli_noise(std::string_view line) {
  return line.starts_with("(node:") || line.starts_with("warning") ||
         line.find("DeprecationWarning") != std::string_view::npos ||
         line.find("punycode") != std::string_view::npos ||
         line.find("trace-deprecation") != std::string_view::npos;
}

Result<void> ensure_success(const CliOutput& output) {
  if (output.succeeded()) return {};

  const std::string text = decode_utf8_lossy(output.standard_error.view());
  std::string kept;
  std::string_view rest = text;
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    // The last line has no newline, so end is npos; npos + 1 would wrap to 0 and read the same
    // text forever.
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    line = trim(line);
    if (line.empty() || is_cli_noise(line)) continue;
    if (!kept.empty()) kept += ' ';
    kept += line;
  }
  if (kept.empty())
    return std::unexpected(command_error(ErrorKind::failed, "bw returned a non-zero exit code"));
  return std::unexpected(command_error(ErrorKind::failed, "bw failed: " + kept));
}

Result<CliOutput> run_bw_checked(std::span<const std::string_view> args,
                                 std::span<const EnvPair> added_env) {
  auto output = run_bw(args, added_env);
  if (!output) return output;
  if (auto ok = ensure_success(*output); !ok) return std::unexpected(ok.error());
  return output;
}

}  // namespace vantle
