/*
 * Picks the temporary directory from the environment and resolves its symbolic links and dots into
 * an absolute path.
 */
#include "desktop_lifecycle/temp_directory.h"

#include <cstdlib>
#include <system_error>

namespace tavelo::desktop_lifecycle {

std::optional<std::filesystem::path> canonical_temp_directory() {
  const char* configured = std::getenv("TMPDIR");
  const std::filesystem::path temp =
      configured != nullptr && *configured != '\0' ? configured : "/tmp";
  // With an error code, canonical reports a missing directory here instead of throwing.
  std::error_code error;
  auto resolved = std::filesystem::canonical(temp, error);
  if (error) return std::nullopt;
  return resolved;
}

}  // namespace tavelo::desktop_lifecycle
