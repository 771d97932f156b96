#pragma once

#include <string>

namespace tavelo::distribution {

// What an update package was signed for. The signature's trusted comment names it, so a package
// signed for one release cannot be offered as another.
struct ReleaseIdentity {
  std::string program;   // the package's technical name
  std::string version;   // as the feed entry spells it
  std::string platform;  // "linux"
  std::string arch;      // the machine's architecture as uname spells it
  // For a rollback, the one installed version it may replace; empty for an upgrade.
  std::string rollback_from = {};
};

// The trusted comment a release is signed with:
// "program:<program> version:<version> target:<platform> arch:<arch>", followed for a rollback
// by " rollback_from:<installed version>".
[[nodiscard]] std::string release_trusted_comment(const ReleaseIdentity& release);

}  // namespace tavelo::distribution
