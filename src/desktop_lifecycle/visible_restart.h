#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

#include "common/result.h"
#include "lib/app_handle.h"

namespace tavelo::desktop_lifecycle {

inline constexpr std::string_view visible_restart_file = "visible-restart-v2";

// Where the restart intent lives: the test directory in self-test mode, else the application
// data directory (created when missing).
[[nodiscard]] Result<std::filesystem::path> visible_restart_path(AppHandle& app);

// The number an intent file holds: an optional "+", then ASCII digits only, at most 2^32 - 1.
[[nodiscard]] std::optional<std::uint32_t> parse_restart_intent(std::string_view text);

// Writes this process's id to the intent file, flushed to storage, then asks the shell to
// restart. Main thread.
[[nodiscard]] Result<void> desktop_restart_visible(AppHandle& app);

// The body of desktop_show_main_window as the shell provides it: the text of the first
// failing window request.
using ShowMainWindow = std::function<Result<void>()>;

// After a restart asked for by another process: shows the window and consumes the intent.
// False when there is no intent or it is this process's own. Main thread.
[[nodiscard]] Result<bool> desktop_restore_visible_restart(AppHandle& app,
                                                           const ShowMainWindow& show_main_window);

}  // namespace tavelo::desktop_lifecycle
