#pragma once

#include <string_view>

namespace tavelo::automation_protocol {

// Reserved route names are matched without regard to ASCII letter case.
[[nodiscard]] inline bool equals_ignoring_ascii_case(std::string_view text,
                                                     std::string_view lower_case) noexcept {
  if (text.size() != lower_case.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lower_case[i]) return false;
  }
  return true;
}

}  // namespace tavelo::automation_protocol
