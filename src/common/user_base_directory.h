#pragma once

#include <filesystem>

#include "common/result.h"

namespace tavelo {

// Where this user's private directories go: $XDG_RUNTIME_DIR when it is set, else the user's
// cache directory ($XDG_CACHE_HOME, else $HOME/.cache), made when missing. Never the shared
// temporary directory, where another user could make a directory's name first.
[[nodiscard]] Result<std::filesystem::path> user_base_directory();

// The user's cache directory alone ($XDG_CACHE_HOME, else $HOME/.cache), made when missing.
[[nodiscard]] Result<std::filesystem::path> user_cache_directory();

}  // namespace tavelo
