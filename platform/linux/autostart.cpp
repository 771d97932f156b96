/*
 * Turns launch at login on and off by writing or removing one desktop entry. create checks the
 * options once, and the other methods work out path and text from them at each call, so the file
 * itself is the only record of the setting.
 */
#include "autostart.h"

#include <system_error>

#include "user_file.h"
#include "xdg_paths.h"

namespace tavelo::platform {

Result<Autostart> Autostart::create(AutostartOptions options) {
  if (options.app_name.empty()) return fail("launch at login needs an application name");
  if (options.display_name.empty()) options.display_name = options.app_name;
  // The session starts the entry from a directory of its own, so a relative path would not lead to
  // the program.
  if (!options.executable.is_absolute()) return fail("launch at login needs an absolute path");
  return Autostart(std::move(options));
}

std::filesystem::path Autostart::entry_path() const {
  return xdg_config_home() / "autostart" / (options_.app_name + ".desktop");
}

std::string Autostart::entry_text() const {
  // Each word is quoted by itself and then joined with a space, which keeps an argument containing
  // spaces in one piece.
  std::string exec = desktop_exec_quote(options_.executable.string());
  for (const auto& arg : options_.arguments) exec += " " + desktop_exec_quote(arg);
  std::string text = "[Desktop Entry]\nType=Application\nVersion=1.0\n";
  text += "Name=" + options_.display_name + "\n";
  if (!options_.icon_name.empty()) text += "Icon=" + options_.icon_name + "\n";
  text += "Exec=" + exec + "\n";
  text += "StartupNotify=false\nTerminal=false\n";
  return text;
}

Result<void> Autostart::enable() const { return replace_user_file(entry_path(), entry_text()); }

Result<void> Autostart::disable() const {
  std::error_code ec;
  // A missing file is no error for remove, so disabling twice succeeds.
  std::filesystem::remove(entry_path(), ec);
  if (ec) return fail("could not remove " + entry_path().string() + ": " + ec.message());
  return {};
}

// Presence alone counts and the text is not read. A path that cannot be examined reads as
// disabled.
bool Autostart::is_enabled() const {
  std::error_code ec;
  return std::filesystem::is_regular_file(entry_path(), ec);
}

}  // namespace tavelo::platform
