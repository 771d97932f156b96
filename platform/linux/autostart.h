#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "common/result.h"

namespace tavelo::platform {

struct AutostartOptions {
  std::string app_name;                // names the entry file: <app_name>.desktop
  std::string display_name;            // Name= of the entry, the product's name
  std::string icon_name;               // Icon= of the entry, a name in the icon theme
  std::filesystem::path executable;    // canonical path of the program
  std::vector<std::string> arguments;  // passed at login, e.g. {"--background"}
};

// Launch at login through an XDG autostart entry ($XDG_CONFIG_HOME/autostart). Registering
// the facility writes nothing; only enable and disable touch the entry. Any thread.
class Autostart {
 public:
  [[nodiscard]] static Result<Autostart> create(AutostartOptions options);

  [[nodiscard]] Result<void> enable() const;
  [[nodiscard]] Result<void> disable() const;
  [[nodiscard]] bool is_enabled() const;
  [[nodiscard]] std::filesystem::path entry_path() const;
  [[nodiscard]] std::string entry_text() const;

 private:
  explicit Autostart(AutostartOptions options) : options_(std::move(options)) {}
  AutostartOptions options_;
};

}  // namespace tavelo::platform
