/*
 * Runs `bw sync` through the shared runner and turns its output into success or one error. A
 * runner error is passed on unchanged, while a child that ran and did not succeed becomes a
 * `failed` error built from its exit code and both streams, decoded and trimmed.
 */
#include "bw/sync.h"

#include <array>
#include <string>
#include <vector>

#include "bw/run_bw.h"
#include "core/text.h"

namespace vantle {
namespace {

std::string trimmed_text(const SecretString& stream) {
  return std::string(trim(decode_utf8_lossy(stream.view())));
}

}  // namespace

Result<void> run_sync(const SecretString* token) {
  constexpr std::array<std::string_view, 1> args = {"sync"};
  auto output = run_bw(args, session_env(token));
  if (!output) return std::unexpected(output.error());
  if (output->succeeded()) return {};

  // Without an exit code there is no number to print, so the word takes its place in the message.
  const std::string code =
      output->exit_code ? std::to_string(*output->exit_code) : std::string("terminated_by_signal");
  return std::unexpected(
      command_error(ErrorKind::failed, "bw sync failed (exit_code=" + code +
                                           ") stdout=" + trimmed_text(output->standard_output) +
                                           " stderr=" + trimmed_text(output->standard_error)));
}

}  // namespace vantle
