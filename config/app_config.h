#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "config/deployment_settings.h"

namespace tavelo::config {

// The scheme and host under which the shell serves the embedded front end; pages of this origin
// are the program's local pages.
inline constexpr const char* kAppScheme = "tavelo-app";
inline constexpr const char* kAppHost = "localhost";

struct AppMetadata {
  std::string product_name;
  std::string version;
  std::string identifier;
  // Only development builds load the page from the local development server.
  std::optional<std::string> dev_server_url;
};

struct WindowSize {
  int width = 0;
  int height = 0;
};

struct WindowDefinition {
  std::string label;
  // Path of the application asset the window opens.
  std::string content;
  std::string title;
  WindowSize initial_size;
  WindowSize minimum_size;
  std::optional<WindowSize> maximum_size;
  bool visible_at_creation = false;
  // Off: timers, network and calls keep full rate while the window is hidden in the tray.
  bool background_throttling = false;
  bool resizable = true;
  bool decorated = true;
  bool drag_drop_enabled = true;
  bool zoom_hotkeys_enabled = false;
};

struct DeepLinkSettings {
  std::vector<std::string> schemes;
};

struct UpdaterSettings {
  // URL templates with {{target}} and {{arch}}.
  std::vector<std::string> endpoints;
  std::string public_key;
};

struct PackageInfo {
  std::string name;
  std::string version;
  std::vector<std::string> authors;
  std::string description;
  std::string technical_name;
};

struct AppConfig {
  AppMetadata metadata;
  // The program's only window, "main".
  WindowDefinition main_window;
  DeepLinkSettings deep_link;
  UpdaterSettings updater;
  PackageInfo package;
};

[[nodiscard]] AppConfig make_app_config(const DeploymentSettings& settings);

}  // namespace tavelo::config
