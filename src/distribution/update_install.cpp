#include "distribution/update_install.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "distribution/program_format.h"

namespace tavelo::distribution {
namespace {

// One install at a time: a second waits and then replaces the first one's result whole.
std::mutex installing;

constexpr std::string_view kStagingInfix = ".update-";
constexpr std::size_t kStagingRandom = 6;  // mkostemp's XXXXXX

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
  staged = program.string() + std::string(kStagingInfix) + std::string(kStagingRandom, 'X');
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
                                     const ReleaseIdentity& release,
                                     const std::filesystem::path& program) {
  auto verified = verify_minisign(key, package, base64_signature);
  if (!verified) return verified.failure();
  // The feed entry is not signed; only the trusted comment says what the package is.
  if (*verified != release_trusted_comment(release)) {
    return fail("The update package was signed for another release than the one offered.");
  }
  if (package.empty()) return fail("The update package is empty.");
  if (auto format = check_program_format(package); !format) return format;
  if (!program.is_absolute()) return fail("The program's own path is unknown.");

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

void remove_stale_staging(const std::filesystem::path& program) {
  if (!program.is_absolute()) return;
  const std::string prefix = program.filename().string() + std::string(kStagingInfix);
  std::lock_guard one_at_a_time(installing);
  std::error_code ec;
  for (std::filesystem::directory_iterator it(program.parent_path(), ec), end; !ec && it != end;
       it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.size() != prefix.size() + kStagingRandom || !name.starts_with(prefix)) continue;
    std::error_code kind_ec;
    if (it->symlink_status(kind_ec).type() != std::filesystem::file_type::regular) continue;
    std::error_code remove_ec;
    std::filesystem::remove(it->path(), remove_ec);  // best effort: the next start tries again
  }
}

}  // namespace tavelo::distribution
