#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>

#include "common/result.h"
#include "distribution/minisign.h"
#include "distribution/release_identity.h"

namespace tavelo::distribution {

// Installs a downloaded update package, the new program file, over `program` — only once its
// minisign signature verifies against `key`, its trusted comment names `release` and the package
// is a program for this machine. The file is written beside the program, flushed, made
// executable and renamed over it, so an interrupted install leaves the old program intact.
// The running process keeps its image; the next start runs the new one.
[[nodiscard]] Result<void> install_verified_update(const MinisignPublicKey& key,
                                                   std::string_view base64_signature,
                                                   std::span<const std::uint8_t> package,
                                                   const ReleaseIdentity& release,
                                                   const std::filesystem::path& program);

// Removes the staging files an install cut short (a crash, a power loss) left beside `program`.
// An install under way in this process is waited for, never cut into.
void remove_stale_staging(const std::filesystem::path& program);

}  // namespace tavelo::distribution
