// The XDG autostart entry that starts Vantle at login (its place is in
// core/paths.h): its text, with the program path quoted the way the Desktop Entry format
// wants it.
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace vantle {

// One Exec argument: quoted when it holds a reserved character, with "%"
// doubled and the value's own backslash escaping applied.
std::string exec_argument(std::string_view argument);

// The whole file for an absolute program path; a path that is relative or
// holds a control character cannot be written into an entry.
std::expected<std::string, std::string> autostart_entry_text(std::string_view program);

}  // namespace vantle
