/*
 * Wraps one POSIX descriptor with a single owner: create opens it, a move hands it on, and the
 * destructor closes it. The value -1 marks an object that owns nothing.
 */
#include "call_diagnostics/recording_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

namespace tavelo::call_diagnostics {

Result<RecordingFile> RecordingFile::create(const std::filesystem::path& path) {
  // Mode 0600 keeps other users out from the moment the file exists, and O_CLOEXEC keeps the
  // descriptor out of programs this process executes.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return fail(std::string("open: ") + std::strerror(errno));
  return RecordingFile(fd);
}

RecordingFile::RecordingFile(RecordingFile&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

RecordingFile& RecordingFile::operator=(RecordingFile&& other) noexcept {
  if (this != &other) {
    // The descriptor held so far is closed first; overwriting it would leak it.
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

RecordingFile::~RecordingFile() {
  if (fd_ >= 0) ::close(fd_);
}

Result<void> RecordingFile::write(std::string_view bytes) {
  while (!bytes.empty()) {
    // write may take fewer bytes than offered: if 60 of 100 are taken, the loop goes on with the
    // last 40.
    const ssize_t written = ::write(fd_, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return fail(std::string("write: ") + std::strerror(errno));
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

}  // namespace tavelo::call_diagnostics
