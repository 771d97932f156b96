#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>

#include "common/result.h"
#include "distribution/minisign.h"

namespace tavelo::distribution {

// Installs a downloaded update package, the new program file, over `program` — only once its
// minisign signature verifies against `key`. The file is written beside the program, flushed,
// made executable and renamed over it, so an interrupted install leaves the old program intact.
// The running process keeps its image; the next start runs the new one.
[[nodiscard]] Result<void> install_verified_update(const MinisignPublicKey& key,
                                                   std::string_view base64_signature,
                                                   std::span<const std::uint8_t> package,
                                                   const std::filesystem::path& program);

}  // namespace tavelo::distribution
