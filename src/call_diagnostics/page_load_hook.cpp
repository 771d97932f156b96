/*
 * Filters page-load events by kind and window label, then evaluates the embedded script on every
 * match, because a newly loaded document keeps nothing the previous one ran.
 */
#include "call_diagnostics/page_load_hook.h"

#include <string>

#include "call_diagnostics/embedded_texts.h"

namespace tavelo::call_diagnostics {

void handle_page_load(desktop_lifecycle::Webview& webview,
                      const desktop_lifecycle::PageLoadEvent& event) {
  if (event.kind != desktop_lifecycle::PageLoadKind::finished || webview.label() != "main") {
    return;
  }
  webview.eval(std::string(diagnostics_page_script));
}

}  // namespace tavelo::call_diagnostics
