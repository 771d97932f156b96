#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "auth/session_services.h"
#include "config/deployment_settings.h"
#include "documents/documents_settings.h"
#include "http/client.h"

class QNetworkRequest;
class QWebEnginePage;

namespace tavelo::shell {

// Where the program's services live and how it reaches them. The product runs with the
// defaults; only a separate development executable passes anything else.
struct LaunchProfile {
  config::DeploymentSettings deployment = config::default_deployment_settings();
  auth::MobileApiSettings mobile;
  documents::DocumentsSettings documents;
  // Connection mappings and the CA for the native side's HTTPS clients; none in the product.
  std::optional<http::TransportOptions> transport;
  // Extra command-line switches for the web engine, one argument each.
  std::vector<std::string> web_engine_arguments;
  // Called once with the main window's page before it loads.
  std::function<void(QWebEnginePage&)> setup_page;
  // Sends each of the updater's requests elsewhere; none in the product.
  std::function<void(QNetworkRequest&)> route_update_request;
  // The address the desktop's browser gets for one the program opens; none in the product.
  std::function<std::string(const std::string&)> route_browser_url;
};

}  // namespace tavelo::shell
