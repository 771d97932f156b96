#pragma once

#include <chrono>
#include <string>

#include "async/net.h"
#include "common/result.h"

namespace tavelo::platform {

// Opens a URL or path with the desktop's default application through xdg-open and reports
// what it says: a missing xdg-open or a failing exit status is an error. xdg-open may stay
// in the foreground with the handler it started; one still running after `bound` has started
// that handler and counts as opened (it is reaped in the background). Any thread; blocks for
// at most `bound`.
[[nodiscard]] Result<void> open_with_default_application(
    const std::string& target, std::chrono::milliseconds bound = std::chrono::seconds(5));

// For a caller that must answer soon (the main thread): starts xdg-open and waits at most
// `early_exit` for it to end, so an opener that fails at once (a script deciding there is no
// handler) gives its failure. One still running then counts as started; what it says later is
// not waited for, and it is reaped in the background. Any thread.
[[nodiscard]] Result<void> start_default_application(
    const std::string& target,
    std::chrono::milliseconds early_exit = std::chrono::milliseconds(500));

// The same from a task, which waits for xdg-open's answer without holding its thread: a
// runtime worker goes on with other tasks meanwhile.
[[nodiscard]] async::Task<Result<void>> async_open_with_default_application(
    std::string target, std::chrono::milliseconds bound = std::chrono::seconds(5));

}  // namespace tavelo::platform
