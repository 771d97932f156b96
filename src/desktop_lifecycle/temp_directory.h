#pragma once

#include <filesystem>
#include <optional>

namespace tavelo::desktop_lifecycle {

// The process's temporary directory in canonical form: TMPDIR when set and not empty, else
// /tmp. Nothing when it does not resolve.
[[nodiscard]] std::optional<std::filesystem::path> canonical_temp_directory();

}  // namespace tavelo::desktop_lifecycle
