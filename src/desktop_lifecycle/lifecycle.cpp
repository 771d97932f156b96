/*
 * Holds the rules for the main window and the tray apart from the window toolkit, which is reached
 * through WindowLookup. At start-up apply_initial_visibility shows, hides or minimises the window;
 * later events are mapped to an EventOutcome or a TrayAction for the caller to carry out. No state
 * is kept here: the window is looked up anew in each call, and a missing one is allowed for.
 */
#include "desktop_lifecycle/lifecycle.h"

#include <cstdlib>
#include <cstring>

namespace tavelo::desktop_lifecycle {

bool should_hide_background_window_on_setup(const std::vector<std::string>& args,
                                            bool lifecycle_test_enabled) {
  // Self-test mode wins over the arguments, so such a run takes the visible path even with
  // "--background".
  if (lifecycle_test_enabled) return false;
  for (const auto& arg : args) {
    if (arg == background_flag) return true;
  }
  return false;
}

// Unlike desktop_show_main_window, this goes on after a failed request, so a window that could not
// be restored is still asked to show and take focus.
void show_main_window(WindowLookup& windows) {
  WindowRequests* main = windows.window(main_window_label);
  if (!main) return;
  (void)main->unminimize();
  (void)main->show();
  (void)main->set_focus();
}

Result<void> desktop_show_main_window(WindowLookup& windows) {
  WindowRequests* main = windows.window(main_window_label);
  if (!main) return fail("Main window unavailable");
  if (!main->unminimize()) return fail("Could not restore main window");
  if (!main->show()) return fail("Could not show main window");
  if (!main->set_focus()) return fail("Could not focus main window");
  return {};
}

void apply_initial_visibility(WindowLookup& windows, const std::vector<std::string>& args,
                              bool tray_available) {
  if (should_hide_background_window_on_setup(args, native_lifecycle_test_enabled())) {
    if (WindowRequests* main = windows.window(main_window_label)) {
      (void)(tray_available ? main->hide() : main->minimize());
    }
    return;
  }
  show_main_window(windows);
}

EventOutcome handle_window_event(WindowLookup& windows, std::string_view label, WindowEvent event,
                                 WindowContext context) {
  if (label != main_window_label || event != WindowEvent::close_requested) {
    return EventOutcome::default_handling;
  }
  // The dialog is tested before the tray: with a dialog open and no tray, the close is prevented
  // and the program does not quit.
  if (context.dialog_open) return EventOutcome::prevented;
  if (!context.tray_available) return EventOutcome::quit;
  // The outcome does not depend on this request: if hiding fails, the close is still prevented and
  // the window stays.
  if (WindowRequests* window = windows.window(label)) (void)window->hide();
  return EventOutcome::prevented;
}

TrayAction tray_menu_action(std::string_view item_id) {
  if (item_id == show_item_id) return TrayAction::show_main_window;
  if (item_id == quit_item_id) return TrayAction::quit;
  return TrayAction::none;
}

TrayAction tray_click_action(TrayEventKind kind, MouseButton button, ButtonState state) {
  // A click carries a button state, so press and release are told apart; acting on the release
  // alone keeps one click from counting twice.
  if (kind == TrayEventKind::click && button == MouseButton::left && state == ButtonState::up) {
    return TrayAction::show_main_window;
  }
  return TrayAction::none;
}

}  // namespace tavelo::desktop_lifecycle
