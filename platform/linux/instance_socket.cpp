#include "instance_socket.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "common/private_directory.h"
#include "xdg_paths.h"

namespace tavelo::platform {

Result<std::filesystem::path> instance_socket_path() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  std::filesystem::path base;
  if (runtime && *runtime == '/') {
    base = runtime;
  } else {
    // Inside the user's home, where no other user can make the directory first.
    base = xdg_cache_home();
    std::error_code ec;
    std::filesystem::create_directories(base, ec);
    if (ec) return fail(base.string() + " could not be created: " + ec.message());
  }
  const auto dir = base / ("tavelo-desktop-" + std::to_string(::getuid()));
  if (auto made = ensure_private_directory(dir); !made) return made.failure();
  return dir / "instance.sock";
}

std::optional<uid_t> peer_uid(int socket_fd) {
  ucred credentials{};
  socklen_t size = sizeof credentials;
  if (::getsockopt(socket_fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 ||
      size != sizeof credentials)
    return std::nullopt;
  return credentials.uid;
}

}  // namespace tavelo::platform
