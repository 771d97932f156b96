#include "distribution/update_install.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

namespace tavelo::distribution {
namespace {

std::string os_error(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

Result<void> write_all(int fd, std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return fail(os_error("Could not write the update"));
    bytes = bytes.subspan(static_cast<std::size_t>(n));
  }
  return {};
}

// A new file of our own beside the program: created exclusively under a fresh name, so a
// planted file or link is never written through and no other install shares it.
Result<int> create_staging_file(const std::filesystem::path& program, std::string& staged) {
  staged = program.string() + ".update-XXXXXX";
  const int fd = ::mkostemp(staged.data(), O_CLOEXEC);
  if (fd < 0) return fail(os_error("Could not create the update file"));
  return fd;
}

// Makes the rename itself durable.
Result<void> flush_directory(const std::filesystem::path& dir) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return fail(os_error("Could not open the program's directory"));
  Result<void> result;
  if (::fsync(fd) != 0) result = fail(os_error("Could not flush the program's directory"));
  ::close(fd);
  return result;
}

}  // namespace

Result<void> install_verified_update(const MinisignPublicKey& key,
                                     std::string_view base64_signature,
                                     std::span<const std::uint8_t> package,
                                     const std::filesystem::path& program) {
  if (auto verified = verify_minisign(key, package, base64_signature); !verified) return verified;
  if (package.empty()) return fail("The update package is empty.");
  if (!program.is_absolute()) return fail("The program's own path is unknown.");

  // One install at a time: a second waits and then replaces the first one's result whole.
  static std::mutex installing;
  std::lock_guard one_at_a_time(installing);
  std::string staged;
  auto created = create_staging_file(program, staged);
  if (!created) return created.failure();
  const int fd = *created;
  auto written = write_all(fd, package);
  if (written && ::fchmod(fd, 0755) != 0)
    written = fail(os_error("Could not mark the update executable"));
  if (written && ::fsync(fd) != 0) written = fail(os_error("Could not flush the update"));
  if (::close(fd) != 0 && written) written = fail(os_error("Could not close the update file"));
  if (!written) {
    ::unlink(staged.c_str());
    return written;
  }
  if (::rename(staged.c_str(), program.c_str()) != 0) {
    auto failure = fail(os_error("Could not replace the program"));
    ::unlink(staged.c_str());
    return failure;
  }
  return flush_directory(program.parent_path());
}

}  // namespace tavelo::distribution
