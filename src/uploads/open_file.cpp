#include "uploads/open_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace tavelo::uploads {

namespace {

std::string os_error() { return std::strerror(errno); }

}  // namespace

OpenFile::~OpenFile() {
  if (fd_ >= 0) ::close(fd_);
}

Result<OpenFile> open_regular_file(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return fail("Datei konnte nicht geöffnet werden: " + os_error());
  struct stat status {};
  if (::fstat(fd, &status) != 0) {
    auto failure = fail("Dateigröße konnte nicht gelesen werden: " + os_error());
    ::close(fd);
    return failure;
  }
  if (!S_ISREG(status.st_mode)) {
    ::close(fd);
    return fail("Der ausgewählte Pfad ist keine Datei.");
  }
  // Reads of a regular file block normally again.
  if (const int flags = ::fcntl(fd, F_GETFL); flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return OpenFile(fd, static_cast<std::uint64_t>(status.st_size));
}

Result<FileBytes> read_regular_file(const std::filesystem::path& path, std::uint64_t max_bytes) {
  auto opened = open_regular_file(path);
  if (!opened) return opened.failure();
  const OpenFile& file = *opened;
  FileBytes out;
  if (file.size() > max_bytes) {
    out.too_large = true;
    return out;
  }
  out.bytes.resize(static_cast<std::size_t>(file.size()));
  std::size_t filled = 0;
  for (;;) {
    if (filled == out.bytes.size()) {
      // The file may have grown since its size was read: read on in pieces, up to one byte
      // past the limit, which tells that it is too large.
      constexpr std::uint64_t kGrowth = 1 << 20;
      out.bytes.resize(filled + static_cast<std::size_t>(
                                    std::min<std::uint64_t>(kGrowth, max_bytes - filled) + 1));
    }
    const ssize_t got = ::read(file.fd(), out.bytes.data() + filled, out.bytes.size() - filled);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return fail("Datei konnte nicht geöffnet werden: " + os_error());
    if (got == 0) {
      out.bytes.resize(filled);  // the end, which may lie before the size read (it shrank)
      break;
    }
    filled += static_cast<std::size_t>(got);
    if (filled > max_bytes) {
      out.bytes = std::string();
      out.too_large = true;
      return out;
    }
  }
  return out;
}

}  // namespace tavelo::uploads
