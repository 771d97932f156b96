#pragma once

#include <string_view>

namespace tavelo::auth {

// Strips Unicode White_Space (ASCII blanks and line breaks, NEL, NBSP, the U+2000 range and
// the other space characters) from both ends of UTF-8 text.
[[nodiscard]] std::string_view trim_unicode_whitespace(std::string_view text);

}  // namespace tavelo::auth
