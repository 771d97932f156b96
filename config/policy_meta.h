#pragma once

#include <string>
#include <string_view>

#include "common/result.h"

namespace tavelo::config {

// Qt 6.4's scheme jobs cannot send response headers, so the page policy travels inside the page:
// a <meta http-equiv="Content-Security-Policy"> placed first in <head>, before anything it has to
// govern. A page without a <head> is refused rather than served without its policy.
[[nodiscard]] Result<std::string> with_policy_meta(std::string_view html, std::string_view policy);

}  // namespace tavelo::config
