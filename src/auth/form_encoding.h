#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tavelo::auth {

// application/x-www-form-urlencoded: "+" for a space, %XX for every byte outside
// ASCII alphanumerics and "*-._".
[[nodiscard]] std::string form_urlencode(std::string_view text);

// The name/value pairs of a form-encoded text, in order: "+" becomes a space and percent
// escapes are decoded; empty pieces between "&" are skipped.
[[nodiscard]] std::vector<std::pair<std::string, std::string>> form_decode(std::string_view text);

}  // namespace tavelo::auth
