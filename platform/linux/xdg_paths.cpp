#include "xdg_paths.h"

#include <cstdlib>
#include <string>
#include <string_view>

namespace tavelo::platform {

namespace {
std::filesystem::path env_dir(const char* name, const char* home_suffix) {
  const char* value = std::getenv(name);
  if (value && *value == '/') return value;
  const char* home = std::getenv("HOME");
  return std::filesystem::path(home && *home ? home : "/") / home_suffix;
}
}  // namespace

std::filesystem::path xdg_config_home() { return env_dir("XDG_CONFIG_HOME", ".config"); }
std::filesystem::path xdg_data_home() { return env_dir("XDG_DATA_HOME", ".local/share"); }

std::string desktop_exec_quote(const std::string& arg) {
  // The Exec key's reserved characters; an argument holding none of them goes unquoted, as
  // openers that split the line at blanks without reading quotes (xdg-open on a plain window
  // manager) need for the program's path.
  constexpr std::string_view kReserved = " \t\n\r\"'\\><~|&;$*?#()`";
  std::string out;
  const bool quoted = arg.empty() || arg.find_first_of(kReserved) != std::string::npos;
  if (quoted) out += '"';
  for (char c : arg) {
    switch (c) {
      case '%':  // a literal percent sign, quoted or not
        out += "%%";
        break;
      // Inside quotes " ` $ \ take a backslash, which the string value's own escaping
      // doubles; control characters are written as the string value's escapes.
      case '"':
      case '`':
      case '$':
        out += "\\\\";
        out += c;
        break;
      case '\\':
        out += "\\\\\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        out += c;
    }
  }
  if (quoted) out += '"';
  return out;
}

}  // namespace tavelo::platform
