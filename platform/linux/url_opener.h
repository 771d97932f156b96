#pragma once

#include <string>

#include "common/result.h"

namespace tavelo::platform {

// Opens a URL or path with the desktop's default application through xdg-open, without
// waiting for it (the child is reaped by a detached double fork). Any thread.
[[nodiscard]] Result<void> open_with_default_application(const std::string& target);

}  // namespace tavelo::platform
