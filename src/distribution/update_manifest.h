#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"
#include "json/json.h"

namespace tavelo::distribution {

// One entry of the update feed: the release manifest at the endpoint of one target and
// architecture.
struct UpdateManifest {
  std::string version;
  std::optional<std::string> date;
  std::optional<std::string> body;
  // Where the signed package lies, and the Base64 of its minisign signature file.
  std::string url;
  std::string signature;
  // The entry as the feed sent it, for fields the front end reads itself (`rollback_from`).
  Json raw;
};

[[nodiscard]] Result<UpdateManifest> parse_update_manifest(std::string_view text);

// Whether the feed offers `manifest` to a program at `current_version`: a newer version, or with
// downgrades allowed any other version. Versions are compared as semantic versions.
[[nodiscard]] Result<bool> update_offered(const UpdateManifest& manifest,
                                          std::string_view current_version, bool allow_downgrades);

}  // namespace tavelo::distribution
