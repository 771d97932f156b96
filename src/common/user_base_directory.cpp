/*
 * Picks a per-user base directory from the environment, falling back step by step. An XDG value
 * counts only when it starts with a slash; an empty or relative one is treated as unset.
 */
#include "common/user_base_directory.h"

#include <cstdlib>
#include <system_error>

namespace tavelo {

Result<std::filesystem::path> user_base_directory() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  // The runtime directory is returned as it is, without being created or checked.
  if (runtime && *runtime == '/') return std::filesystem::path(runtime);
  return user_cache_directory();
}

Result<std::filesystem::path> user_cache_directory() {
  std::filesystem::path base;
  if (const char* cache = std::getenv("XDG_CACHE_HOME"); cache && *cache == '/') {
    base = cache;
  } else {
    const char* home = std::getenv("HOME");
    // Without a HOME value the result is "/.cache".
    base = std::filesystem::path(home && *home ? home : "/") / ".cache";
  }
  std::error_code ec;
  std::filesystem::create_directories(base, ec);
  if (ec) return fail(base.string() + " could not be created: " + ec.message());
  return base;
}

}  // namespace tavelo
