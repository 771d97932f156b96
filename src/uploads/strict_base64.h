#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tavelo::uploads {

// Standard alphabet with mandatory, canonical padding: no white space, no URL-safe letters and
// no stray bits in the last character. Nullopt on any fault.
[[nodiscard]] std::optional<std::string> decode_base64_strict(std::string_view text);

}  // namespace tavelo::uploads
