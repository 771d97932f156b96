/*
 * Creates a directory or adopts an existing one, then checks what is really at the path, so a
 * directory left from an earlier run passes the same tests as a new one.
 */
#include "common/private_directory.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tavelo {

Result<void> ensure_private_directory(const std::filesystem::path& dir) {
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
    return fail(dir.string() + " could not be created: " + std::strerror(errno));
  struct stat info {};
  // lstat describes a symbolic link itself, so a link to a directory fails the S_ISDIR test.
  if (::lstat(dir.c_str(), &info) != 0)
    return fail(dir.string() + " could not be read: " + std::strerror(errno));
  if (!S_ISDIR(info.st_mode)) return fail(dir.string() + " is not a directory");
  if (info.st_uid != ::getuid()) return fail(dir.string() + " belongs to another user");
  // Mode 0755 masked with 077 leaves 055, so chmod runs; 0700 leaves 0 and is not touched.
  if ((info.st_mode & 077) != 0 && ::chmod(dir.c_str(), 0700) != 0)
    return fail(dir.string() + " could not be closed to other users: " + std::strerror(errno));
  return {};
}

}  // namespace tavelo
