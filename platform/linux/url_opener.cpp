#include "url_opener.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace tavelo::platform {

Result<void> open_with_default_application(const std::string& target) {
  if (target.empty()) return fail("nothing to open");
  // xdg-open may wait for the handler it starts, so it runs in the background of a short-lived
  // shell: the shell exits at once, is reaped here, and xdg-open is left to init.
  std::string shell = "/bin/sh";
  std::string flag = "-c";
  std::string script = "xdg-open \"$1\" >/dev/null 2>&1 </dev/null &";
  std::string name = "tavelo-opener";
  char* argv[] = {
      shell.data(), flag.data(), script.data(), name.data(), const_cast<char*>(target.c_str()),
      nullptr};
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, shell.c_str(), nullptr, &attr, argv, environ);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) return fail(std::string("could not start the URL opener: ") + std::strerror(rc));
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return {};
  return fail("the URL opener failed for " + target);
}

}  // namespace tavelo::platform
