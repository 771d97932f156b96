#pragma once

#include <string_view>

namespace tavelo::desktop_lifecycle {

// Well-formed UTF-8: no overlong forms, surrogates or code points above U+10FFFF.
[[nodiscard]] bool is_valid_utf8(std::string_view text);

}  // namespace tavelo::desktop_lifecycle
