#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

#include "desktop_lifecycle/page_load.h"
#include "lib/app_handle.h"

namespace tavelo::desktop_lifecycle {

inline constexpr const char* lifecycle_test_variable = "TAVELO_DESKTOP_NATIVE_LIFECYCLE_TEST";
inline constexpr const char* lifecycle_directory_variable =
    "TAVELO_DESKTOP_NATIVE_LIFECYCLE_DIRECTORY";
// The test directory's name starts with this; the prefix alone is a valid name.
inline constexpr std::string_view lifecycle_directory_prefix = "TaveloDesktopNativeLifecycle-";

// Marker files in the test directory; the harness writes "relaunch-authorized", we the rest.
inline constexpr std::string_view webview_ready_marker = "webview-ready";
inline constexpr std::string_view relaunch_authorized_marker = "relaunch-authorized";
inline constexpr std::string_view restart_requested_marker = "restart-requested";
inline constexpr std::string_view relaunch_webview_ready_marker = "relaunch-webview-ready";
inline constexpr std::string_view visible_restart_consumed_marker = "visible-restart-consumed";

// What the watcher makes the page run once the harness has authorised the restart.
inline constexpr std::string_view restart_request_script =
    "(function () { const bridge = window.__TAVELO__; "
    "if (bridge && typeof bridge.invoke === 'function') { "
    "bridge.invoke('desktop_restart_visible').catch(function () {}); } })();";

// Self-test mode: TAVELO_DESKTOP_NATIVE_LIFECYCLE_TEST is exactly "1", read anew each call.
[[nodiscard]] bool native_lifecycle_test_enabled();

// The canonical test directory: self-test mode is on and the directory variable names a
// direct child of the canonical temporary directory whose name starts with the prefix.
// Checked anew at each call; nothing when any part fails.
[[nodiscard]] std::optional<std::filesystem::path> native_lifecycle_test_directory();

// Step of desktop_show_main_window after a successful show: in a relaunched self-test
// process, records that the window came back. Failures are ignored; outside self-test mode
// it does nothing. Main thread.
void write_visible_restart_consumed_marker();

// Hides window "main" when it exists; failures are ignored. Main thread.
using HideMainWindow = std::function<void()>;

// The page-load hook's first step. On a finished load of "main" in self-test mode: the first
// process hides the window, writes "webview-ready" and starts the watcher thread; a relaunched
// one only writes "relaunch-webview-ready". Does nothing otherwise. Main thread.
void handle_page_load(AppHandle& app, Webview& webview, const PageLoadEvent& event,
                      const HideMainWindow& hide_main_window);

// The watcher's body: waits up to `timeout` for "relaunch-authorized", then claims
// "restart-requested" exclusively and makes the page request a visible restart through
// `app`. Blocks its caller; handle_page_load runs it on a thread of its own.
void watch_for_relaunch_authorization(
    AppHandle& app, const std::filesystem::path& directory,
    std::chrono::steady_clock::duration timeout = std::chrono::seconds(75),
    std::chrono::steady_clock::duration poll = std::chrono::milliseconds(100));

}  // namespace tavelo::desktop_lifecycle
