#include "bw/run_bw.h"

#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <mutex>
#include <new>
#include <string>
#include <system_error>
#include <vector>

#include "bw/answer_shape.h"
#include "bw/locate.h"

namespace vantle {
namespace {

// Pointers into `strings` for exec, NULL-terminated. exec never writes
// through them; the const_cast only meets the C signature.
std::vector<char*> c_array(const std::vector<SecretString>& strings) {
  std::vector<char*> pointers;
  pointers.reserve(strings.size() + 1);
  for (const SecretString& text : strings) pointers.push_back(const_cast<char*>(text.c_str()));
  pointers.push_back(nullptr);
  return pointers;
}

std::string os_error_text(int error_number) {
  return std::system_category().message(error_number) + " (os error " +
         std::to_string(error_number) + ")";
}

CommandError start_error(int error_number) {
  if (error_number == ENOENT) {
    return command_error(ErrorKind::missing, bw_not_found_text());
  }
  return command_error(ErrorKind::spawn_failed,
                       "Failed to execute bw: " + os_error_text(error_number));
}

std::string whole_seconds(std::chrono::milliseconds limit) {
  return std::to_string(std::chrono::ceil<std::chrono::seconds>(limit).count());
}

CommandError child_error(const ChildFailure& failure, const ChildLimits& limits) {
  switch (failure.stage) {
    case ChildFailure::Stage::start:
      return start_error(failure.error_number);
    case ChildFailure::Stage::read:
      return command_error(ErrorKind::failed,
                           "Failed to read bw output: " + os_error_text(failure.error_number));
    case ChildFailure::Stage::too_large:
      return command_error(ErrorKind::failed, "bw output too large");
    case ChildFailure::Stage::no_progress:
      return command_error(ErrorKind::failed, "bw made no progress for " +
                                                  whole_seconds(limits.no_progress) + " seconds");
    case ChildFailure::Stage::time_limit:
      break;
  }
  return command_error(ErrorKind::failed,
                       "bw did not finish within " + whole_seconds(limits.ceiling) + " seconds");
}

// The program, arguments and environment of one bw start. Arguments can
// carry a password (password login) and the environment the session token:
// both are held as secrets and wiped when the start is over.
struct BwCommandLine {
  BwCommandLine(std::span<const std::string_view> args, std::span<const EnvPair> added_env)
      : program(locate_bw()),
        env_strings(child_environment(environ, added_env, node_folder_for(program).value_or(""))) {
    argv_strings.reserve(args.size() + 1);
    argv_strings.emplace_back(program);
    for (std::string_view arg : args) argv_strings.emplace_back(arg);
    argv = c_array(argv_strings);
    envp = c_array(env_strings);
  }

  std::string program;
  std::vector<SecretString> argv_strings;
  std::vector<SecretString> env_strings;
  std::vector<char*> argv;
  std::vector<char*> envp;
};

// bw keeps its data in one file that a sync rewrites: a listing that overlaps
// a sync can read an empty vault. The bw lane runs one call at a time; this
// holds for any caller.
std::mutex one_child_at_a_time;

}  // namespace

std::chrono::seconds bw_no_progress_limit() {
  const char* raw = std::getenv("VANTLE_BW_TIMEOUT_SEC");
  if (raw == nullptr) return DEFAULT_BW_NO_PROGRESS_LIMIT;
  const std::string_view text(raw);
  std::chrono::seconds::rep seconds = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
  if (error != std::errc() || end != text.data() + text.size() || seconds <= 0) {
    return DEFAULT_BW_NO_PROGRESS_LIMIT;
  }
  // Limits beyond what milliseconds can hold are as good as none.
  constexpr auto longest =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::milliseconds::max());
  return std::min(std::chrono::seconds(seconds), longest);
}

ChildLimits bw_child_limits() {
  const std::chrono::milliseconds no_progress = bw_no_progress_limit();
  return {no_progress, std::max<std::chrono::milliseconds>(BW_CEILING, no_progress)};
}

Result<CliOutput> run_bw(std::span<const std::string_view> args,
                         std::span<const EnvPair> added_env) {
  return run_bw(args, added_env, bw_child_limits());
}

Result<CliOutput> run_bw(std::span<const std::string_view> args, std::span<const EnvPair> added_env,
                         ChildLimits limits) try {
  const BwCommandLine line(args, added_env);
  const std::lock_guard serial(one_child_at_a_time);
  auto output = run_child(line.program.c_str(), line.argv.data(), line.envp.data(), limits,
                          answer_shape_of(args));
  if (!output) return std::unexpected(child_error(output.error(), limits));
  return std::move(*output);
} catch (const std::bad_alloc&) {
  // Before the start (run_child itself answers for the child it started).
  return std::unexpected(child_error(ChildFailure{ChildFailure::Stage::start, ENOMEM}, limits));
}

Result<ResidentChild> start_resident_bw(std::span<const std::string_view> args,
                                        std::span<const EnvPair> added_env, int socket_fd) {
  const BwCommandLine line(args, added_env);
  auto child =
      start_resident_child(line.program.c_str(), line.argv.data(), line.envp.data(), socket_fd);
  if (!child) return std::unexpected(start_error(child.error().error_number));
  return std::move(*child);
}

}  // namespace vantle
