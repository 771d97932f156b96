#pragma once

#include <string>

namespace tavelo::shell {

// Main thread, once everything that places data by the application's name (the web engine's
// start among it) has run under the technical name: from here on the application bears the
// product's name, which tray hosts show as the tray item's title. The X11 window class, which
// desktops match to the desktop entry, keeps the technical name the application bore until now.
void take_product_name(const std::string& product_name);

}  // namespace tavelo::shell
