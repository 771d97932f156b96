#pragma once

#include <string>

#include "common/result.h"
#include "config/app_config.h"
#include "config/asset_table.h"
#include "config/capability_table.h"
#include "config/deployment_settings.h"

namespace tavelo::config {

// Everything compiled into the program besides code, built once at start and read-only after.
struct ApplicationContext {
  DeploymentSettings settings;
  AppConfig config;
  const AssetTable* assets = nullptr;
  // The header value the shell attaches to every HTML page it serves from the assets.
  std::string html_policy;
  CapabilityTable capabilities{{}};
};

// Fails only when a setting is malformed (an opener origin that is no URL origin); the shell
// then ends start-up with the error.
[[nodiscard]] Result<ApplicationContext> make_application_context(DeploymentSettings settings);

}  // namespace tavelo::config
