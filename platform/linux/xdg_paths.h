#pragma once

#include <filesystem>
#include <string>

namespace tavelo::platform {

// $XDG_CONFIG_HOME, else $HOME/.config. Any thread.
[[nodiscard]] std::filesystem::path xdg_config_home();
// $XDG_DATA_HOME, else $HOME/.local/share. Any thread.
[[nodiscard]] std::filesystem::path xdg_data_home();
// Quotes one argument for an Exec line of a desktop entry.
[[nodiscard]] std::string desktop_exec_quote(const std::string& arg);

}  // namespace tavelo::platform
