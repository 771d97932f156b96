#pragma once

// The program changes its own environment only while it runs alone, before its first thread:
// glibc may move the environment's array on a change and free the old one under another
// thread's getenv (libsecret's, GLib's and the web engine's threads read it). So what a
// launcher handed to this process alone is taken out here, and what Qt sets as it starts is
// set first, so that its own call later changes nothing or is not made.

#include <string>

namespace tavelo::shell {

// What a launcher put into the environment for this process only.
struct LaunchEnvironment {
  // The launcher's xdg-activation token (Wayland); empty when it gave none.
  std::string activation_token;
  // The launcher's startup notification id (X11); empty when it gave none.
  std::string startup_id;
  // Started by the program's own restart (`restart_marker`).
  bool restarted = false;
};

// Before any thread: takes those out of the environment. The processes the program starts
// get tokens of their own.
[[nodiscard]] LaunchEnvironment take_launch_environment();

// Before any thread: sets what Qt WebEngine sets when its context is made, with the value it
// sets, as the web engine's threads and the program's run.
void preset_web_engine_environment();

// Main thread, once the QApplication exists and before a window is shown: the startup id for
// Qt's X11 platform, which takes it from the environment when the launch leaves it there.
void hand_startup_id_to_qt(const std::string& startup_id);

}  // namespace tavelo::shell
