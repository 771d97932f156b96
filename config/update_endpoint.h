#pragma once

#include <string>
#include <string_view>

namespace tavelo::config {

// The feed URL of one check: the endpoint template with {{target}} (channel and platform, such
// as "stable-linux") and {{arch}} (the machine's architecture) filled in.
[[nodiscard]] std::string update_endpoint_url(std::string_view endpoint_template,
                                              std::string_view target, std::string_view arch);

}  // namespace tavelo::config
