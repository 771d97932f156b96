#pragma once

#include "desktop_lifecycle/page_load.h"

namespace tavelo::call_diagnostics {

// The page-load hook's second step: after every finished load of "main" the diagnostics page
// script is evaluated in the page; the script itself asks whether a recording is active.
// Main thread.
void handle_page_load(desktop_lifecycle::Webview& webview,
                      const desktop_lifecycle::PageLoadEvent& event);

}  // namespace tavelo::call_diagnostics
