#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "common/result.h"

namespace tavelo::desktop_lifecycle {

enum class FileCreation {
  replace,    // created if missing, emptied if present
  exclusive,  // fails when anything already exists at the path
};

struct FileWrite {
  FileCreation creation = FileCreation::replace;
  // Flush data and metadata to storage before closing.
  bool sync = false;
};

// Writes `bytes` as the whole content of `path` with permission bits 0666 before the umask.
// The error is the system's text.
Result<void> write_file(const std::filesystem::path& path, std::string_view bytes,
                        FileWrite how = {});

// True when `path` names a regular file (a final symbolic link is followed).
[[nodiscard]] bool names_regular_file(const std::filesystem::path& path);

}  // namespace tavelo::desktop_lifecycle
