#include "instance_socket.h"

#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "common/private_directory.h"
#include "common/user_base_directory.h"

namespace tavelo::platform {

Result<std::filesystem::path> instance_socket_path() {
  auto base = user_base_directory();
  if (!base) return base.failure();
  const auto dir = *base / ("tavelo-desktop-" + std::to_string(::getuid()));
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
