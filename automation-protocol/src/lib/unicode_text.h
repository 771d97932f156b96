#pragma once

#include <cstddef>
#include <string_view>

namespace tavelo::automation_protocol {

// Text rules measured on code points. Bytes that are not valid UTF-8 count as one U+FFFD each,
// so no input can make these fail.

[[nodiscard]] bool is_white_space(char32_t code_point) noexcept;
// Unicode general category Cc: U+0000–U+001F and U+007F–U+009F.
[[nodiscard]] bool is_control(char32_t code_point) noexcept;

// Strips White_Space characters from both ends.
[[nodiscard]] std::string_view trim_white_space(std::string_view text) noexcept;
[[nodiscard]] std::size_t utf16_length(std::string_view text) noexcept;
[[nodiscard]] bool contains_control(std::string_view text) noexcept;
[[nodiscard]] bool contains_white_space(std::string_view text) noexcept;

}  // namespace tavelo::automation_protocol
