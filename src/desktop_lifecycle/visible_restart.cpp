/*
 * Carries the wish for a visible window across a restart in a small file that holds the writer's
 * process id. The process that is to restart writes the file and asks for the restart; a process
 * with another id finds it, shows the window and deletes it. Both sides take the path from the
 * same function, so they must run in the same mode, self-test or normal, to meet at one file.
 */
#include "desktop_lifecycle/visible_restart.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <limits>
#include <string>
#include <system_error>

#include "desktop_lifecycle/lifecycle_self_test.h"
#include "desktop_lifecycle/marker_file.h"
#include "desktop_lifecycle/utf8.h"

namespace tavelo::desktop_lifecycle {

namespace fs = std::filesystem;

namespace {

constexpr const char* read_failure = "Could not read restart intent";

enum class ReadOutcome { ok, missing, failed };

ReadOutcome read_small_file(const fs::path& path, std::string& out) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  // ENOENT alone means there is no intent; a file that exists but cannot be opened is an error.
  if (fd < 0) return errno == ENOENT ? ReadOutcome::missing : ReadOutcome::failed;
  char buffer[4096];
  ReadOutcome outcome = ReadOutcome::ok;
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      outcome = ReadOutcome::failed;
      break;
    }
    if (got == 0) break;
    out.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(fd);
  return outcome;
}

}  // namespace

Result<fs::path> visible_restart_path(AppHandle& app) {
  fs::path folder;
  if (native_lifecycle_test_enabled()) {
    auto directory = native_lifecycle_test_directory();
    if (!directory) return fail("Isolated restart directory unavailable");
    folder = std::move(*directory);
  } else {
    folder = app.app_data_dir();
    // Joining an empty folder would give a path relative to the working directory.
    if (folder.empty()) return fail("Restart directory unavailable");
  }
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) return fail("Restart directory unavailable");
  return folder / visible_restart_file;
}

std::optional<std::uint32_t> parse_restart_intent(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    // The value before this step is at most 2^32 - 1, so ten times it plus a digit fits 64 bits.
    // "4294967296" is refused at its last digit.
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    if (value > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

Result<void> desktop_restart_visible(AppHandle& app) {
  auto path = visible_restart_path(app);
  if (!path) return path.failure();
  const std::string pid = std::to_string(::getpid());
  // The intent must be stored before the restart is requested; if that fails, no restart is asked
  // for.
  if (!write_file(*path, pid, {.sync = true})) return fail("Could not persist restart intent");
  app.restart();
  return {};
}

Result<bool> desktop_restore_visible_restart(AppHandle& app,
                                             const ShowMainWindow& show_main_window) {
  auto path = visible_restart_path(app);
  if (!path) return path.failure();
  std::string text;
  switch (read_small_file(*path, text)) {
    case ReadOutcome::missing:
      return false;
    case ReadOutcome::failed:
      return fail(read_failure);
    case ReadOutcome::ok:
      break;
  }
  if (!is_valid_utf8(text)) return fail(read_failure);
  const auto pid = parse_restart_intent(text);
  if (!pid) return fail(read_failure);
  // Returns ahead of the unlink, so the process that wrote the intent leaves it for its successor.
  if (*pid == static_cast<std::uint32_t>(::getpid())) return false;
  // Showing comes before deleting: if the window cannot be shown, the intent stays for another
  // attempt.
  if (auto shown = show_main_window(); !shown) return shown.failure();
  // Someone else consuming it first still leaves it consumed.
  if (::unlink(path->c_str()) != 0 && errno != ENOENT) {
    return fail("Could not consume restart intent");
  }
  return true;
}

}  // namespace tavelo::desktop_lifecycle
