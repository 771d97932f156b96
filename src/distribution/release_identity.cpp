/*
 * Builds the one line of text that identifies a release. Order, spacing and spelling all matter,
 * because install_verified_update compares it for exact equality.
 */
#include "distribution/release_identity.h"

namespace tavelo::distribution {

std::string release_trusted_comment(const ReleaseIdentity& release) {
  std::string comment = "program:" + release.program + " version:" + release.version +
                        " target:" + release.platform + " arch:" + release.arch;
  if (!release.rollback_from.empty()) comment += " rollback_from:" + release.rollback_from;
  return comment;
}

}  // namespace tavelo::distribution
