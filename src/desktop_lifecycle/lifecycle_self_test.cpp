/*
 * Runs a self-test in which the program is restarted, with marker files in a test directory
 * carrying the progress from one process to the next. The first process reports that its page is
 * ready and waits on a detached thread; once authorised, it writes restart-requested and has the
 * page ask for the restart. That same marker tells the next process that it is the relaunched one,
 * so it only reports. The directory is looked up anew at each step, and without it nothing is
 * written.
 */
#include "desktop_lifecycle/lifecycle_self_test.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>
#include <thread>

#include "desktop_lifecycle/marker_file.h"
#include "desktop_lifecycle/temp_directory.h"
#include "desktop_lifecycle/utf8.h"

namespace tavelo::desktop_lifecycle {

namespace fs = std::filesystem;

namespace {

// The error_code overload reports a missing path without throwing. canonical needs the whole path
// to exist, so an absent directory gives nothing.
std::optional<fs::path> canonical_or_none(const fs::path& path) {
  std::error_code error;
  auto resolved = fs::canonical(path, error);
  if (error) return std::nullopt;
  return resolved;
}

}  // namespace

bool native_lifecycle_test_enabled() {
  const char* value = std::getenv(lifecycle_test_variable);
  return value != nullptr && std::strcmp(value, "1") == 0;
}

std::optional<fs::path> native_lifecycle_test_directory() {
  if (!native_lifecycle_test_enabled()) return std::nullopt;
  const char* configured = std::getenv(lifecycle_directory_variable);
  if (configured == nullptr) return std::nullopt;
  // Links and ".." are resolved before the name and parent are tested, so the tests apply to the
  // real location. With /tmp as the temporary directory, a link elsewhere that leads to
  // /tmp/TaveloDesktopNativeLifecycle-1 passes, while /tmp/a/TaveloDesktopNativeLifecycle-1 fails
  // because its parent is /tmp/a.
  auto directory = canonical_or_none(configured);
  if (!directory) return std::nullopt;
  const auto canonical_temp = canonical_temp_directory();
  if (!canonical_temp) return std::nullopt;
  const std::string name = directory->filename().native();
  if (!is_valid_utf8(name)) return std::nullopt;
  if (directory->parent_path() != *canonical_temp) return std::nullopt;
  if (!name.starts_with(lifecycle_directory_prefix)) return std::nullopt;
  return directory;
}

void write_visible_restart_consumed_marker() {
  const auto directory = native_lifecycle_test_directory();
  // The watcher writes this marker just before it asks for the restart, so a show earlier in the
  // run records nothing.
  if (!directory || !names_regular_file(*directory / restart_requested_marker)) return;
  (void)write_file(*directory / visible_restart_consumed_marker, "visible\n");
}

void handle_page_load(AppHandle& app, Webview& webview, const PageLoadEvent& event,
                      const HideMainWindow& hide_main_window) {
  if (event.kind != PageLoadKind::finished || webview.label() != "main") return;
  const auto directory = native_lifecycle_test_directory();
  if (!directory) return;
  // This test has to come before the hide: a relaunched process that went on would hide the window
  // again and start a second round of waiting.
  if (names_regular_file(*directory / restart_requested_marker)) {
    (void)write_file(*directory / relaunch_webview_ready_marker, "ready\n");
    return;
  }
  if (hide_main_window) hide_main_window();
  // If the marker cannot be written, no watcher starts and no restart follows.
  if (!write_file(*directory / webview_ready_marker, "ready\n")) return;
  try {
    // The directory is copied because the detached thread outlives this call. `app` is held by
    // reference, so it must live as long as the watcher, which by default waits up to about 75
    // seconds.
    std::thread([&app, dir = *directory] { watch_for_relaunch_authorization(app, dir); }).detach();
  } catch (const std::system_error&) {
    // No thread, no restart: the harness sees the run stop after "webview-ready".
  }
}

void watch_for_relaunch_authorization(AppHandle& app, const fs::path& directory,
                                      std::chrono::steady_clock::duration timeout,
                                      std::chrono::steady_clock::duration poll) {
  const auto authorized = directory / relaunch_authorized_marker;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  // The steady clock keeps changes to the system time out of the wait. The deadline is tested
  // between sleeps, so the wait can overrun by about one `poll`.
  while (!names_regular_file(authorized) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(poll);
  }
  // The loop ends on either condition; this check tells an authorisation from a timeout.
  if (!names_regular_file(authorized)) return;
  // Exclusive creation: of several watchers (a reloaded page starts another) one restarts.
  if (!write_file(directory / restart_requested_marker, "restart\n",
                  {.creation = FileCreation::exclusive})) {
    return;
  }
  // The marker must exist before the page is asked, or the new process could find none and behave
  // like the first one.
  app.eval_in_main(std::string(restart_request_script));
}

}  // namespace tavelo::desktop_lifecycle
