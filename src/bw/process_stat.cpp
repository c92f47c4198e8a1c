/*
 * Takes a snapshot of one process from a single read of its stat entry in /proc. read_process_stat
 * cuts off the pid and the command name, and field then picks numbers by position from the rest. A
 * missing parent, start time or processor time makes the whole result empty, but a missing
 * environment field does not.
 */
#include "bw/process_stat.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <charconv>
#include <string>
#include <string_view>

namespace vantle {
namespace {

// The fields after the command name, which may itself hold spaces and
// parentheses: the last ')' ends it. `index` counts from the state, 0.
std::optional<unsigned long long> field(std::string_view after_name, int index) {
  for (int i = 0; i < index; ++i) {
    const std::size_t space = after_name.find(' ');
    if (space == std::string_view::npos) return std::nullopt;
    after_name.remove_prefix(space + 1);
  }
  unsigned long long value = 0;
  const auto [end, error] =
      std::from_chars(after_name.data(), after_name.data() + after_name.size(), value);
  // A field that begins with a letter or a minus sign is no unsigned number and gives nothing.
  if (error != std::errc() || end == after_name.data()) return std::nullopt;
  return value;
}

}  // namespace

std::optional<ProcessStat> read_process_stat(pid_t pid) {
  const std::string path = "/proc/" + std::to_string(pid) + "/stat";
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::array<char, 1024> buffer;
  const ssize_t count = ::read(fd, buffer.data(), buffer.size());
  ::close(fd);
  if (count <= 0) return std::nullopt;
  const std::string_view text(buffer.data(), static_cast<std::size_t>(count));
  const std::size_t name_end = text.rfind(')');
  if (name_end == std::string_view::npos || name_end + 2 >= text.size()) return std::nullopt;
  // In "7 (a b) S 1" the last parenthesis is at 6, so the rest begins at 8 with the state.
  const std::string_view after_name = text.substr(name_end + 2);

  // Fields 3 (state), 4 (ppid), 14-17 (utime, stime, cutime, cstime),
  // 22 (starttime) and 51 (env_end, 0 while no environment is mapped) of
  // proc(5).
  const auto parent = field(after_name, 1);
  // The index is the number in proc(5) less 3, as the state is field 3: 22 becomes 19 and 51
  // becomes 48.
  const auto start_time = field(after_name, 19);
  const auto environment_end = field(after_name, 48);
  unsigned long long ticks = 0;
  for (int index = 11; index <= 14; ++index) {
    const auto value = field(after_name, index);
    if (!value) return std::nullopt;
    ticks += *value;
  }
  if (!parent || !start_time) return std::nullopt;
  static const long ticks_per_second = ::sysconf(_SC_CLK_TCK);
  const auto per_second =
      static_cast<unsigned long long>(ticks_per_second > 0 ? ticks_per_second : 100);
  // Multiplying before dividing keeps fractions of a second: 250 ticks at 100 per second are 2500
  // ms. An absent environment field counts as 1, meaning the environment is there.
  return ProcessStat{after_name[0], static_cast<pid_t>(*parent),
                     std::chrono::milliseconds(ticks * 1000 / per_second), *start_time,
                     environment_end.value_or(1) != 0};
}

}  // namespace vantle
