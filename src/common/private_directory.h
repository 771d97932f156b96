#pragma once

#include <filesystem>

#include "common/result.h"

namespace tavelo {

// `dir` as a directory only this user can enter: created with mode 0700 when missing; an
// existing one must be a real directory (not a link) owned by this user, and is closed to
// everyone else. Fails, saying why, for anything else (another user may have planted it).
[[nodiscard]] Result<void> ensure_private_directory(const std::filesystem::path& dir);

}  // namespace tavelo
