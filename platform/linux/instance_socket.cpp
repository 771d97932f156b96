#include "instance_socket.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "common/private_directory.h"
#include "common/user_base_directory.h"

namespace tavelo::platform {

namespace {

// A local socket's address holds its path and a NUL byte.
constexpr std::size_t max_socket_path = sizeof(sockaddr_un::sun_path) - 1;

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
  const auto in = [&profile_lock](const std::filesystem::path& folder) {
    return folder / ("tavelo-desktop-" + std::to_string(::getuid())) / name_of(profile_lock);
  };
  auto path = in(*base);
  // A runtime folder too long for a socket's address: the cache folder, as without one. The
  // lock file names the socket, so launches that chose differently still find each other.
  if (path.string().size() > max_socket_path) {
    auto cache = user_cache_directory();
    if (!cache) return cache.failure();
    path = in(*cache);
    if (path.string().size() > max_socket_path) {
      return fail("the single-instance socket's path " + path.string() + " is " +
                  std::to_string(path.string().size()) + " bytes long, and a local socket's " +
                  "path may have at most " + std::to_string(max_socket_path) +
                  ": XDG_RUNTIME_DIR or XDG_CACHE_HOME must name a shorter folder");
    }
  }
  if (auto made = ensure_private_directory(path.parent_path()); !made) return made.failure();
  return path;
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
