/*
 * Fills the program's configuration from fixed values and the few deployment settings that vary:
 * update host, updater key and maker name.
 */
#include "config/app_config.h"

namespace tavelo::config {

AppConfig make_app_config(const DeploymentSettings& settings) {
  AppConfig config;
  config.metadata.product_name = "Tavelo Desktop";
  config.metadata.version = "0.1.104";
  config.metadata.identifier = "app.tavelo.desktop";
#ifdef TAVELO_DEV_SERVER_URL
  // Without the macro, dev_server_url stays empty.
  config.metadata.dev_server_url = TAVELO_DEV_SERVER_URL;
#endif

  WindowDefinition& window = config.main_window;
  window.label = "main";
  window.content = "index.html";
  window.title = "Tavelo";
  window.initial_size = {1440, 900};
  window.minimum_size = {420, 640};
  window.visible_at_creation = false;
  window.background_throttling = false;

  config.deep_link.schemes = {"tavelo"};
  // Only the host is filled in here; the braces in {{target}} and {{arch}} remain in the text as
  // placeholders.
  config.updater.endpoints = {"https://" + settings.update_host +
                              "/tavelo-desktop/updates/{{target}}/{{arch}}/latest.json"};
  config.updater.public_key = settings.updater_public_key;

  config.package.name = "Tavelo Desktop";
  // Copied from metadata, so the version is written once and has to be set above.
  config.package.version = config.metadata.version;
  config.package.authors = {settings.maker_legal_name};
  config.package.description = "Tavelo desktop workspace for Windows and macOS";
  config.package.technical_name = "tavelo-desktop";
  return config;
}

}  // namespace tavelo::config
