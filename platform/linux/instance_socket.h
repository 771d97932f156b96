#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>

#include "common/result.h"

namespace tavelo::platform {

// The single-instance socket of the web engine profile whose lock is `profile_lock`, named
// after that lock (so two profiles never share one), inside a directory of this user's that
// nobody else can enter: "tavelo-desktop-<uid>" in $XDG_RUNTIME_DIR when that is set, else in
// the user's cache directory (never the shared temporary directory, where another user could
// take the name first). A runtime directory too long for a socket's address (107 bytes of
// path) gives way to the cache directory; when that is too long as well, the start is refused
// with the path's length. The directory is made and checked here; a planted one refuses.
[[nodiscard]] Result<std::filesystem::path> instance_socket_path(
    const std::filesystem::path& profile_lock);

// The user id of the process at the other end of a connected local socket.
[[nodiscard]] std::optional<uid_t> peer_uid(int socket_fd);

}  // namespace tavelo::platform
