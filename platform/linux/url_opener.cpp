/*
 * Starts xdg-open as a separate process and turns its end into a Result. Both the blocking and the
 * coroutine version call start_opener once, then ask answer_of at short intervals until it gives a
 * verdict: an exit status, a wait error, or the deadline passing. They differ only in how they
 * sleep between polls. Each started child needs one final wait, done either by the poll that sees
 * it end or by a detached thread running reap.
 */
#include "url_opener.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <thread>

#include "async/timeout.h"

extern char** environ;

namespace tavelo::platform {

namespace {

// xdg-open's documented exit statuses.
std::string exit_reason(int code) {
  switch (code) {
    case 1:
      return "xdg-open refused its arguments";
    case 2:
      return "the file to open does not exist";
    case 3:
      return "no application to open it is installed";
    case 4:
      return "the application failed to open it";
    default:
      return "xdg-open ended with status " + std::to_string(code);
  }
}

// Expects a status from a waitpid that reports ended children only, so whatever did not exit was
// killed by a signal. Exit status 3 gives the "no application" text, a kill by signal 9 "stopped
// by signal 9".
Result<void> judge(int status) {
  if (WIFEXITED(status)) {
    if (WEXITSTATUS(status) == 0) return {};
    return fail(exit_reason(WEXITSTATUS(status)));
  }
  return fail("xdg-open was stopped by signal " + std::to_string(WTERMSIG(status)));
}

// Blocks until the child ends, so it belongs on a thread of its own. A signal arriving meanwhile
// restarts the wait; otherwise the child would stay a zombie.
void reap(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

Result<pid_t> start_opener(const std::string& target) {
  if (target.empty()) return fail("nothing to open");
  std::string program = "xdg-open";
  // The target is one argument of its own with no shell between, so blanks and quotes in it reach
  // xdg-open unchanged.
  char* argv[] = {program.data(), const_cast<char*>(target.c_str()), nullptr};

  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    posix_spawn_file_actions_addopen(&files, fd, "/dev/null",
                                     fd == STDIN_FILENO ? O_RDONLY : O_WRONLY, 0);
  }
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // A session of its own detaches the opener, and the handler it starts, from this program's
  // terminal.
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
  pid_t pid = 0;
  // posix_spawnp returns the error number instead of setting errno, hence `rc` in the checks
  // below.
  const int rc = posix_spawnp(&pid, program.c_str(), &files, &attr, argv, environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&files);
  if (rc == ENOENT) return fail("no URL opener is installed (xdg-open was not found)");
  if (rc != 0) return fail(std::string("could not start xdg-open: ") + std::strerror(rc));
  return pid;
}

// What xdg-open answered, once it has ended; nothing while it runs. Past `deadline` it counts
// as opened and is reaped in the background.
std::optional<Result<void>> answer_of(pid_t pid, std::chrono::steady_clock::time_point deadline) {
  int status = 0;
  // WNOHANG makes this return 0 while the child runs. An interrupted call is treated the same way
  // and left to the next poll.
  const pid_t done = waitpid(pid, &status, WNOHANG);
  if (done == pid) return judge(status);
  if (done < 0 && errno != EINTR)
    return fail(std::string("xdg-open could not be awaited: ") + std::strerror(errno));
  if (std::chrono::steady_clock::now() < deadline) return std::nullopt;
  // Still running: it has handed the target to a handler that stays in the foreground.
  std::thread(reap, pid).detach();
  return Result<void>{};
}

constexpr auto kPollInterval = std::chrono::milliseconds(10);

}  // namespace

Result<void> open_with_default_application(const std::string& target,
                                           std::chrono::milliseconds bound) {
  auto pid = start_opener(target);
  if (!pid) return pid.failure();
  const auto deadline = std::chrono::steady_clock::now() + bound;
  for (;;) {
    // Once there is an answer the pid must not be polled again: it has been reaped or handed to a
    // thread. The check comes before the sleep, so a quick exit is seen without waiting a full
    // interval.
    if (auto answer = answer_of(*pid, deadline)) return std::move(*answer);
    std::this_thread::sleep_for(kPollInterval);
  }
}

Result<void> start_default_application(const std::string& target,
                                       std::chrono::milliseconds early_exit) {
  return open_with_default_application(target, early_exit);
}

// `target` is taken by value so that the coroutine frame owns it, whatever the caller does with
// its own string.
async::Task<Result<void>> async_open_with_default_application(std::string target,
                                                              std::chrono::milliseconds bound) {
  auto pid = start_opener(target);
  if (!pid) co_return pid.failure();
  const auto deadline = std::chrono::steady_clock::now() + bound;
  for (;;) {
    if (auto answer = answer_of(*pid, deadline)) co_return std::move(*answer);
    try {
      co_await async::sleep_for(kPollInterval);
    } catch (...) {
      std::thread(reap, *pid).detach();  // the task was cancelled: nobody waits for the answer
      throw;
    }
  }
}

}  // namespace tavelo::platform
