#include "distribution/release_identity.h"

namespace tavelo::distribution {

std::string release_trusted_comment(const ReleaseIdentity& release) {
  return "program:" + release.program + " version:" + release.version +
         " target:" + release.platform + " arch:" + release.arch;
}

}  // namespace tavelo::distribution
