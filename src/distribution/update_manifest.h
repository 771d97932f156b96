#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"
#include "distribution/release_identity.h"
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

// The release channels of this platform's feed; no other target is asked.
enum class UpdateChannel { stable, rollback };
inline constexpr std::string_view kUpdatePlatform = "linux";

// Reads the target the page names: "stable-linux" or "rollback-linux".
[[nodiscard]] Result<UpdateChannel> parse_update_target(std::string_view target);

// Refusal of a rollback whose entry does not start from the installed version; the page says the
// same when it checks the entry itself.
inline constexpr std::string_view kRollbackNotCleared =
    "Dieser Rollback ist nicht für die installierte Version freigegeben.";

// Whether the feed offers `manifest` to a program at `current_version`: a newer version; an older
// one only on the rollback channel, when the page asks for downgrades and the entry's
// `rollback_from` is exactly `current_version` (else refused). Versions are compared as semantic
// versions.
[[nodiscard]] Result<bool> update_offered(const UpdateManifest& manifest,
                                          std::string_view current_version, UpdateChannel channel,
                                          bool allow_downgrades);

// What the package of `manifest`, offered at `current_version`, must have been signed for. The
// entry's `rollback_from` is not signed, so a downgrade installs only when its signature names the
// installed version as the one it starts from.
[[nodiscard]] Result<ReleaseIdentity> offered_release(const UpdateManifest& manifest,
                                                      std::string_view current_version,
                                                      std::string program, std::string arch);

}  // namespace tavelo::distribution
