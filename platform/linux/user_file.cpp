#include "user_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <system_error>

namespace tavelo::platform {

namespace {

bool write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace

UserFile read_user_file(const std::filesystem::path& path, std::size_t max_bytes) {
  UserFile file;
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    if (errno == ENOENT) return file;
    file.state = UserFile::State::unusable;
    file.reason = std::strerror(errno);
    return file;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    file.state = UserFile::State::unusable;
    file.reason = "not a regular file";
    return file;
  }
  if (static_cast<std::uint64_t>(info.st_size) > max_bytes) {
    ::close(fd);
    file.state = UserFile::State::oversized;
    return file;
  }
  // One byte past the bound tells a file that grew since fstat from one that did not.
  file.text.resize(max_bytes + 1);
  std::size_t length = 0;
  while (length < file.text.size()) {
    const ssize_t n = ::read(fd, file.text.data() + length, file.text.size() - length);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      file.state = UserFile::State::unusable;
      file.reason = std::strerror(errno);
      file.text.clear();
      ::close(fd);
      return file;
    }
    if (n == 0) break;
    length += static_cast<std::size_t>(n);
  }
  ::close(fd);
  if (length > max_bytes) {
    file.state = UserFile::State::oversized;
    file.text.clear();
    return file;
  }
  file.text.resize(length);
  file.state = UserFile::State::read;
  return file;
}

Result<void> replace_user_file(const std::filesystem::path& path, std::string_view text) {
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  if (ec) return fail("could not create " + path.parent_path().string() + ": " + ec.message());
  // The mode of the file the user saw there, through a link too, so that a replacement never
  // opens up what was private; a new file is left to the umask.
  std::optional<mode_t> kept;
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) kept = info.st_mode & 07777;
  const std::string temporary = path.string() + ".tmp";
  // A leftover of an earlier run goes first; O_EXCL and O_NOFOLLOW then refuse anything that
  // appears in its place, so the write lands in a file of our own.
  ::unlink(temporary.c_str());
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                        kept.value_or(0666));
  if (fd < 0) return fail("could not write " + temporary + ": " + std::strerror(errno));
  const bool written = write_all(fd, text) && (!kept || ::fchmod(fd, *kept) == 0);
  const int saved = errno;
  if (::close(fd) != 0 || !written) {
    ::unlink(temporary.c_str());
    return fail("could not write " + temporary + ": " + std::strerror(written ? errno : saved));
  }
  if (::rename(temporary.c_str(), path.c_str()) != 0) {
    const int renamed = errno;
    ::unlink(temporary.c_str());
    return fail("could not write " + path.string() + ": " + std::strerror(renamed));
  }
  return {};
}

}  // namespace tavelo::platform
