#pragma once

// Focus on Wayland: a compositor hands the focus to a window only with an xdg-activation token
// that it issued (to a launcher, a notification daemon or a focused window). Qt 6.4 neither
// reads such a token from its environment nor takes one from the program, so the shell asks
// the compositor itself, on Qt's own connection.

#include <string>

class QWindow;

namespace tavelo::shell {

// Main thread: true when the platform is Wayland.
[[nodiscard]] bool on_wayland();

// Main thread: asks the compositor to activate `window` with `token`; false when the token
// is not one a compositor issues (activation_token.h), the platform is not Wayland, the window
// has no surface yet or the compositor offers no activation. Whether the compositor honours it is
// its own choice.
bool activate_with_token(QWindow& window, const std::string& token);

// Main thread: asks the compositor to show that `window` wants the user's attention, with a
// token of the window's own; false when the platform is not Wayland, the window has no surface
// yet or the compositor offers no activation.
bool ask_for_attention(QWindow& window);

}  // namespace tavelo::shell
