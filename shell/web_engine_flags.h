#pragma once

#include <string>
#include <string_view>

namespace tavelo::shell {

// The web engine's flags (QTWEBENGINE_CHROMIUM_FLAGS, blank-separated) with `feature` among the
// disabled ones. The engine reads only the last --disable-features switch, so the feature joins
// that one rather than adding another; flags that name the feature in either list already are
// left as they are, the user's choice.
[[nodiscard]] std::string with_disabled_feature(std::string flags, std::string_view feature);

}  // namespace tavelo::shell
