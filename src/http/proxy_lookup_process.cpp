/*
 * Runs a helper program as a child process and talks to it in lines over a socket pair that serves
 * as the child's standard input and output. start() spawns it and waits for its greeting;
 * look_up() then sends one line and collects answer lines up to an empty one. Both read through
 * line(), which keeps bytes past the current line in buffer_ for the next call. The caller's
 * deadline bounds these waits for input.
 */
#include "http/proxy_lookup_process.h"

#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>

namespace tavelo::http::detail {

namespace {

// Far more than any list of proxies.
constexpr std::size_t kLongestAnswer = 64 * 1024;

int milliseconds_until(LookupProcess::Clock::time_point deadline) {
  // Rounded up, so 0.3 ms left waits 1 ms and does not end early as a zero timeout; a deadline
  // already past gives 0, and poll then only checks for input.
  const auto left =
      std::chrono::ceil<std::chrono::milliseconds>(deadline - LookupProcess::Clock::now());
  return static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(left.count(), 0, 60'000));
}

// The child starts with every signal at its default and none blocked, whatever the thread that
// starts it has set (the web engine ignores SIGPIPE, for one).
struct SpawnAttributes {
  posix_spawnattr_t attributes;
  SpawnAttributes() {
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (const int number : {SIGPIPE, SIGTERM, SIGINT, SIGHUP, SIGCHLD}) {
      sigaddset(&defaults, number);
    }
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  }
  ~SpawnAttributes() { posix_spawnattr_destroy(&attributes); }
};

}  // namespace

Result<std::unique_ptr<LookupProcess>> LookupProcess::start(
    const std::string& program, const std::vector<std::string>& environment,
    Clock::time_point deadline) {
  // Close-on-exec, so that no other child holds the socket open for a process that ends.
  std::array<int, 2> ends{};
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends.data()) != 0) {
    return fail(std::string("no socket for the lookup program: ") + std::strerror(errno));
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The dup2 copies do not inherit close-on-exec, so descriptors 0 and 1 survive the exec while
  // the original ends close.
  posix_spawn_file_actions_adddup2(&actions, ends[1], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
  const SpawnAttributes attributes;
  std::vector<char*> argv{const_cast<char*>(program.c_str()), nullptr};
  std::vector<char*> envp;
  for (const auto& entry : environment) envp.push_back(const_cast<char*>(entry.c_str()));
  envp.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = ::posix_spawn(&pid, program.c_str(), &actions, &attributes.attributes,
                                    argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(ends[1]);
  if (spawned != 0) {
    ::close(ends[0]);
    return fail(program + " did not start: " + std::strerror(spawned));
  }
  // From here the object owns the child and the socket, so returning on a failed greeting also
  // kills and reaps the child.
  std::unique_ptr<LookupProcess> process(new LookupProcess(pid, ends[0]));
  auto greeting = process->line(deadline);
  if (!greeting) return greeting.failure();
  if (*greeting != "ready desktop" && *greeting != "ready environment") {
    return fail(program + " did not start");
  }
  process->desktop_ = *greeting == "ready desktop";
  return process;
}

LookupProcess::~LookupProcess() {
  ::close(socket_);
  ::kill(pid_, SIGKILL);
  while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
  }
}

Result<std::vector<std::string>> LookupProcess::look_up(const std::string& url,
                                                        Clock::time_point deadline) {
  // A line break inside the URL would reach the child as two requests, and later answers would no
  // longer match their lookups.
  if (url.find_first_of("\r\n") != std::string::npos) return fail("not a URL: " + url);
  const std::string request = url + '\n';
  // MSG_NOSIGNAL makes a write to an ended child return an error where SIGPIPE could end this
  // process.
  if (::send(socket_, request.data(), request.size(), MSG_NOSIGNAL) !=
      static_cast<ssize_t>(request.size())) {
    return fail("the lookup program has ended");
  }
  std::vector<std::string> entries;
  for (;;) {
    auto entry = line(deadline);
    if (!entry) return entry.failure();
    if (entry->empty()) return entries;
    entries.push_back(std::move(*entry));
  }
}

Result<std::string> LookupProcess::line(Clock::time_point deadline) {
  for (;;) {
    if (const auto end = buffer_.find('\n'); end != std::string::npos) {
      std::string text = buffer_.substr(0, end);
      buffer_.erase(0, end + 1);
      return text;
    }
    pollfd ready{socket_, POLLIN, 0};
    const int polled = ::poll(&ready, 1, milliseconds_until(deadline));
    if (polled < 0 && errno == EINTR) continue;
    if (polled == 0) return fail("no answer in time");
    // Reached only with no line break buffered, so the limit applies to a single unfinished line:
    // at 65,536 bytes one more chunk is still read, above that the call fails.
    if (polled < 0 || buffer_.size() > kLongestAnswer) {
      return fail("the lookup program has failed");
    }
    std::array<char, 4096> chunk{};
    const ssize_t got = ::recv(socket_, chunk.data(), chunk.size(), 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return fail("the lookup program has ended");
    buffer_.append(chunk.data(), static_cast<std::size_t>(got));
  }
}

}  // namespace tavelo::http::detail
