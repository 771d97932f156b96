#pragma once

// sway's own IPC ($SWAYSOCK), for what Wayland leaves to the compositor: a client cannot place
// its windows, and Qt 6.4 opens a menu with no window under it as a window of its own, which
// sway floats in the middle of the output.

#include <QString>

namespace tavelo::shell {

// Main thread: true when the program runs in a sway session that answers on its IPC socket.
[[nodiscard]] bool in_sway_session();

// Main thread: runs one sway command (as `swaymsg` would) and tells whether sway carried it
// out; waits a moment at most.
bool run_sway_command(const QString& command);

}  // namespace tavelo::shell
