#pragma once

#include <string>
#include <string_view>

#include "common/result.h"

namespace tavelo::config {

// The feed URL of one check: the endpoint template with {{target}} (channel and platform, such
// as "stable-linux") and {{arch}} (the machine's architecture) filled in.
[[nodiscard]] std::string update_endpoint_url(std::string_view endpoint_template,
                                              std::string_view target, std::string_view arch);

// The updater fetches only over HTTPS from the update feed's host: the feed itself and every
// package URL the feed names. A URL with user info or another port is not that host.
[[nodiscard]] Result<void> check_update_url(std::string_view url, std::string_view update_host);

}  // namespace tavelo::config
