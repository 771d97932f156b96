#pragma once

#include <filesystem>
#include <string>

#include "common/result.h"

namespace tavelo::platform {

struct SchemeRegistration {
  std::string desktop_file_id;       // e.g. "tavelo-desktop" (file <id>.desktop)
  std::string app_name;              // Name= of the entry
  std::string icon_name;             // Icon= of the entry, a name in the icon theme
  std::filesystem::path executable;  // canonical path of the program
  std::string scheme;                // e.g. "tavelo"
};

// Installs a per-user desktop entry that makes `scheme:` links start the program with the
// URL as its argument, and makes it the default handler in $XDG_CONFIG_HOME/mimeapps.list.
// Any thread; idempotent.
[[nodiscard]] Result<void> register_url_scheme(const SchemeRegistration& registration);

// The entry's text, for tests and packaging.
[[nodiscard]] std::string scheme_desktop_entry(const SchemeRegistration& registration);

}  // namespace tavelo::platform
