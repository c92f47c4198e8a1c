/*
 * Builds the text of the autostart entry around one variable part, the program path. The path is
 * checked first, then passed through two layers of escaping and placed in the Exec line between
 * fixed keys.
 */
#include "gtk/autostart_entry.h"

namespace vantle {
namespace {

// An empty argument needs quotes to remain visible as an argument. "%" is not listed because
// exec_argument doubles it with or without quotes.
bool needs_quotes(std::string_view argument) {
  if (argument.empty()) return true;
  for (char c : argument) {
    switch (c) {
      case ' ':
      case '\t':
      case '"':
      case '\'':
      case '\\':
      case '>':
      case '<':
      case '~':
      case '|':
      case '&':
      case ';':
      case '$':
      case '*':
      case '?':
      case '#':
      case '(':
      case ')':
      case '`':
        return true;
      default:
        break;
    }
  }
  return false;
}

}  // namespace

// The order of the two passes matters: /opt/a$b becomes "/opt/a\$b" with its quotes in the first,
// and "/opt/a\\$b" in the second. /opt/50% needs no quotes and becomes /opt/50%%.
std::string exec_argument(std::string_view argument) {
  // First the Exec key's own quoting, then the escaping every string value
  // gets (which doubles each backslash again).
  std::string quoted;
  const bool quote = needs_quotes(argument);
  if (quote) quoted += '"';
  for (char c : argument) {
    if (quote && (c == '"' || c == '`' || c == '$' || c == '\\')) quoted += '\\';
    quoted += c;
    if (c == '%') quoted += '%';
  }
  if (quote) quoted += '"';

  std::string value;
  for (char c : quoted) {
    if (c == '\\') value += '\\';
    value += c;
  }
  return value;
}

std::expected<std::string, std::string> autostart_entry_text(std::string_view program) {
  if (program.empty() || program.front() != '/') {
    return std::unexpected(std::string("the program path is not absolute"));
  }
  // The bytes are read as unsigned so that UTF-8 bytes above 0x7f do not turn negative and fall
  // below 0x20. A newline let through would end the Exec line and start another key.
  for (unsigned char c : program) {
    if (c < 0x20 || c == 0x7f)
      return std::unexpected(std::string("the program path holds a control character"));
  }
  std::string text =
      "[Desktop Entry]\n"
      "Type=Application\n"
      "Name=Vantle\n"
      "Comment=Keyboard access to your Bitwarden vault\n"
      "Exec=";
  text += exec_argument(program);
  text +=
      "\n"
      "Icon=app.vantle\n"
      "Terminal=false\n"
      "Categories=Utility;\n"
      "X-GNOME-Autostart-enabled=true\n";
  return text;
}

}  // namespace vantle
