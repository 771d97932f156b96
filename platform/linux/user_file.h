#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "common/result.h"

namespace tavelo::platform {

// A file in the user's own folders that the program reads or rewrites at every start, as
// found there.
struct UserFile {
  enum class State {
    absent,     // nothing there (or a link to nothing)
    read,       // a regular file of a plausible size: `text` holds it
    oversized,  // a regular file larger than the bound, not read
    unusable,   // a FIFO, a directory, a device or a file that cannot be read
  };
  State state = State::absent;
  std::string text;
  std::string reason;  // why it is unusable
};

// Reads `path` (through a link) only when it is a regular file of at most `max_bytes`; opened
// without blocking, so a FIFO cannot hold up the caller. Blocking; any thread.
[[nodiscard]] UserFile read_user_file(const std::filesystem::path& path, std::size_t max_bytes);

// Writes `text` to a temporary beside `path` and renames it over, so a reader never sees half a
// file. The temporary is removed when the write fails. The file keeps the permission bits of
// the regular file `path` led to; a new one gets what the user's umask leaves of 0666.
// A link at `path` is replaced, never written through: the program's own entries and icon go
// there, and a link in their place mostly leads to a copy the program cannot or must not
// rewrite (the system's entry); a caller that means to keep a user's link passes its target.
// Blocking; any thread.
[[nodiscard]] Result<void> replace_user_file(const std::filesystem::path& path,
                                             std::string_view text);

}  // namespace tavelo::platform
