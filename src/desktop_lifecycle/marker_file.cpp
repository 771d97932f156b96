/*
 * Writes a file's whole content and tests what a path names, directly through POSIX calls. Once
 * opened, the descriptor is closed on success and failure alike, and the first error met is
 * returned.
 */
#include "desktop_lifecycle/marker_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tavelo::desktop_lifecycle {

namespace {

// Reads errno, so call it before close or another call can change it.
Failure system_failure(std::string_view what) {
  return fail(std::string(what) + ": " + std::strerror(errno));
}

}  // namespace

Result<void> write_file(const std::filesystem::path& path, std::string_view bytes, FileWrite how) {
  int flags = O_WRONLY | O_CREAT | O_CLOEXEC;
  flags |= how.creation == FileCreation::exclusive ? O_EXCL : O_TRUNC;
  const int fd = ::open(path.c_str(), flags, 0666);
  if (fd < 0) return system_failure("open");
  Result<void> result;
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      result = system_failure("write");
      break;
    }
    // write may accept fewer bytes than asked: after 3 of 10, the next round sends the remaining
    // 7.
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  // Skipped after a failed write, which keeps the earlier error.
  if (result && how.sync && ::fsync(fd) != 0) result = system_failure("fsync");
  ::close(fd);
  return result;
}

bool names_regular_file(const std::filesystem::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace tavelo::desktop_lifecycle
