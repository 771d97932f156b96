#pragma once

#include <memory>
#include <string>

#include "asset_source.h"

namespace tavelo::shell {

// The compiled-in window definition: one window "main", created hidden.
struct WindowDefinition {
  std::string label = "main";
  std::string title = "Tavelo";
  int width = 1200;
  int height = 800;
  int min_width = 640;
  int min_height = 480;
  std::string path = "/index.html";  // the page loaded from the app scheme
};

// The application context: start-up builds it on the context thread and moves it whole into
// the shell.
struct ApplicationContext {
  std::string product_name = "Tavelo";
  std::string version = "0.1.104";
  std::string identifier = "app.tavelo.desktop";
  std::string package_name = "tavelo-desktop";
  std::string deep_link_scheme = "tavelo";
  WindowDefinition window;
  std::unique_ptr<AssetSource> assets;
};

// The scheme and host the app's own pages are served from; the only origin with a bridge.
inline constexpr const char* app_scheme = "tavelo-app";
inline constexpr const char* app_host = "localhost";

// Builds the context from the embedded assets (on the context thread).
[[nodiscard]] ApplicationContext build_application_context(std::unique_ptr<AssetSource> assets);

}  // namespace tavelo::shell
