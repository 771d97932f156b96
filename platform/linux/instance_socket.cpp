#include "instance_socket.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "common/private_directory.h"
#include "common/user_base_directory.h"

namespace tavelo::platform {

namespace {

// FNV-1a: a short name that stays the same for one lock path from run to run.
std::string name_of(const std::filesystem::path& profile_lock) {
  std::uint64_t hash = 14695981039346656037ull;
  for (const unsigned char c : profile_lock.string()) {
    hash ^= c;
    hash *= 1099511628211ull;
  }
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
  return std::string("instance-") + hex + ".sock";
}

}  // namespace

Result<std::filesystem::path> instance_socket_path(const std::filesystem::path& profile_lock) {
  auto base = user_base_directory();
  if (!base) return base.failure();
  const auto dir = *base / ("tavelo-desktop-" + std::to_string(::getuid()));
  if (auto made = ensure_private_directory(dir); !made) return made.failure();
  return dir / name_of(profile_lock);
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
