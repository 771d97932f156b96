#pragma once

#include <filesystem>
#include <string>

namespace tavelo::platform {

// $XDG_CONFIG_HOME, else $HOME/.config. Any thread.
[[nodiscard]] std::filesystem::path xdg_config_home();
// $XDG_DATA_HOME, else $HOME/.local/share. Any thread.
[[nodiscard]] std::filesystem::path xdg_data_home();
// One argument of a desktop entry's Exec line, written by the entry's quoting rules: quoted
// only when it holds a reserved character, a literal % doubled. Any thread.
[[nodiscard]] std::string desktop_exec_quote(const std::string& arg);

}  // namespace tavelo::platform
