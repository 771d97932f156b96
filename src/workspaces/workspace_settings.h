#pragma once

#include <string>

namespace tavelo::workspaces {

// Where the workspace API and its file storage live: deployment settings with compiled-in
// defaults. Tests keep them and reach a local server through the HTTP client's test transport.
struct WorkspaceSettings {
  std::string api_base_url = "https://workspaces.tavelo.app";  // https origin, no trailing "/"
  // The one object-storage host that versioned downloads may fetch from.
  std::string storage_host = "tavelo-workspaces.s3.eu-central-1.amazonaws.com";
};

}  // namespace tavelo::workspaces
