#include "xdg_paths.h"

#include <cstdlib>
#include <string>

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
  // The Exec key's quoting rules: double quotes around, backslash before " ` $ \,
  // and the escape itself doubled inside a desktop entry's string value.
  std::string out = "\"";
  for (char c : arg) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') out += "\\\\";
    if (c == '%') {
      out += "%%";
      continue;
    }
    out += c;
  }
  out += '"';
  return out;
}

}  // namespace tavelo::platform
