#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "desktop_lifecycle/lifecycle_self_test.h"

namespace tavelo::desktop_lifecycle {

// The label of the program's one window.
inline constexpr std::string_view main_window_label = "main";

// The tray menu, in order: item, separator, item.
inline constexpr std::string_view tray_id = "tavelo-main-tray";
inline constexpr std::string_view tray_tooltip = "Tavelo";
inline constexpr std::string_view show_item_id = "show-tavelo";
inline constexpr std::string_view show_item_text = "Tavelo öffnen";
inline constexpr std::string_view quit_item_id = "quit-tavelo";
inline constexpr std::string_view quit_item_text = "Tavelo beenden";

// The command-line flag the launch agent passes.
inline constexpr std::string_view background_flag = "--background";

// The shell's four requests on a window; each may fail (for example when the event loop is
// gone). Implemented by the shell; called on the main thread.
class WindowRequests {
 public:
  virtual ~WindowRequests() = default;
  [[nodiscard]] virtual Result<void> unminimize() = 0;
  [[nodiscard]] virtual Result<void> show() = 0;
  [[nodiscard]] virtual Result<void> hide() = 0;
  [[nodiscard]] virtual Result<void> set_focus() = 0;
  // Shows the window minimised: in the desktop's task list, not in front.
  [[nodiscard]] virtual Result<void> minimize() = 0;
};

// Looks up windows by label; nullptr when there is none. Main thread.
class WindowLookup {
 public:
  virtual ~WindowLookup() = default;
  virtual WindowRequests* window(std::string_view label) = 0;
};

// True when an argument (the program path included) is exactly "--background" and the
// self-test mode is off.
[[nodiscard]] bool should_hide_background_window_on_setup(const std::vector<std::string>& args,
                                                          bool lifecycle_test_enabled);

// Unminimize, show and focus window "main"; every failure is ignored. Main thread.
void show_main_window(WindowLookup& windows);

// The body of IPC command desktop_show_main_window: the first failing request ends it with
// its text. Main thread.
[[nodiscard]] Result<void> desktop_show_main_window(WindowLookup& windows);

// Initial visibility decision of `configure` (after the tray exists). A background start
// hides "main" in the tray; with no tray to bring it back from, it leaves it minimised.
// Main thread.
void apply_initial_visibility(WindowLookup& windows, const std::vector<std::string>& args,
                              bool tray_available);

// What the shell does with a window event: `quit` prevents the close and ends the program
// as the tray's quit item does.
enum class WindowEvent { close_requested, other };
enum class EventOutcome { default_handling, prevented, quit };

// What the desktop offers when the event arrives.
struct WindowContext {
  bool tray_available = true;
  bool dialog_open = false;  // a dialog of the program's own (a file dialog, the page's alert)
};

// Close of "main" hides it in the tray and prevents the close. With no tray the hidden window
// could not be reached again, so the close ends the program instead. Under an open dialog of
// its own the close is only prevented, as X window managers refuse it: the dialog is not left
// alone on the desktop. Everything else is the shell's default.
[[nodiscard]] EventOutcome handle_window_event(WindowLookup& windows, std::string_view label,
                                               WindowEvent event, WindowContext context);

// The tray's menu rule and click rule.
enum class TrayAction { none, show_main_window, quit };
[[nodiscard]] TrayAction tray_menu_action(std::string_view item_id);

enum class MouseButton { left, right, middle };
enum class ButtonState { up, down };
enum class TrayEventKind { click, double_click, enter, move, leave };
[[nodiscard]] TrayAction tray_click_action(TrayEventKind kind, MouseButton button,
                                           ButtonState state);

}  // namespace tavelo::desktop_lifecycle
