#pragma once

// xdg-activation tokens (Wayland) come from outside the program: a launcher's environment, a
// later launch's message and a notification daemon's signal. One goes to the compositor in a
// single Wayland request, and a request over Wayland's 4096-byte message breaks the whole
// connection, which ends the program.

#include <cstddef>
#include <string_view>

namespace tavelo::platform {

// Compositors issue tokens of tens of characters (wlroots 32 hex digits, KWin and Mutter a
// UUID's 36); this leaves them room several times over and keeps the request far inside one
// message.
inline constexpr std::size_t max_activation_token = 256;

// Whether `token` may go to the compositor: 1 to `max_activation_token` bytes of printable
// ASCII. Any other is dropped; the window then asks for the focus without one.
[[nodiscard]] constexpr bool usable_activation_token(std::string_view token) {
  if (token.empty() || token.size() > max_activation_token) return false;
  for (const char c : token) {
    if (c < 0x20 || c > 0x7e) return false;
  }
  return true;
}

}  // namespace tavelo::platform
