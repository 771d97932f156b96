#pragma once

#include <string>
#include <string_view>

namespace tavelo::desktop_lifecycle {

// Well-formed UTF-8: no overlong forms, surrogates or code points above U+10FFFF.
[[nodiscard]] bool is_valid_utf8(std::string_view text);

// The text with every ill-formed sequence (its longest start that could have begun a
// character, or one byte) replaced by U+FFFD, as decoders do; well-formed text is unchanged.
[[nodiscard]] std::string replace_ill_formed_utf8(std::string_view text);

}  // namespace tavelo::desktop_lifecycle
