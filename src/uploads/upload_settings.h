#pragma once

#include <array>
#include <string>

namespace tavelo::uploads {

// Where presigned uploads may go: deployment settings with compiled-in defaults, lower case.
struct UploadSettings {
  std::string uploads_host = "uploads.tavelo.app";
  std::string storage_domain = ".amazonaws.com";  // a suffix beginning with a dot
  // The channel-media, document-vault and workspaces buckets, in this order.
  std::array<std::string, 3> buckets = {"tavelo-channel-media", "tavelo-document-vault",
                                        "tavelo-workspaces"};
};

}  // namespace tavelo::uploads
