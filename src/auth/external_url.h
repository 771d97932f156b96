#pragma once

#include <string_view>

#include "common/result.h"
#include "lib/app_handle.h"

namespace tavelo::auth {

// Opens a plain https address (a host, no credentials) in the default browser, handing the
// opener the parsed URL's normalised text.
[[nodiscard]] Result<void> open_external_url(AppHandle& app, std::string_view url);

}  // namespace tavelo::auth
