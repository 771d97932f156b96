// Headless tests of the window and tray rules and the Linux OS bridges.
#include "desktop_lifecycle/lifecycle.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "autostart.h"
#include "scheme_registration.h"

namespace dl = tavelo::desktop_lifecycle;

namespace {

// Records each request before deciding whether it fails, so a refused call still appears in calls.
// Tests can therefore check the order of requests and also where a sequence stopped.
class FakeWindow final : public dl::WindowRequests {
 public:
  std::vector<std::string> calls;
  // Holds the name of the one request that should fail, spelled as passed to record; set_focus is
  // "focus".
  std::string failing;
  tavelo::Result<void> record(const char* what) {
    calls.emplace_back(what);
    if (failing == what) return tavelo::fail("no");
    return {};
  }
  tavelo::Result<void> unminimize() override { return record("unminimize"); }
  tavelo::Result<void> show() override { return record("show"); }
  tavelo::Result<void> hide() override { return record("hide"); }
  tavelo::Result<void> set_focus() override { return record("focus"); }
  tavelo::Result<void> minimize() override { return record("minimize"); }
};

class FakeWindows final : public dl::WindowLookup {
 public:
  FakeWindow main;
  bool has_main = true;
  // Returns null for a label other than "main", and for "main" too once has_main is cleared, which
  // stands for a window that is gone.
  dl::WindowRequests* window(std::string_view label) override {
    return has_main && label == "main" ? &main : nullptr;
  }
};

// A file that cannot be opened gives an empty string, so a missing entry shows up as a failed
// comparison in the test.
std::string slurp(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

TEST(Lifecycle, SelfTestModeIsOnOnlyForExactlyOne) {
  for (const char* off : {"true", "01", "1 ", "", "0"}) {
    // The last argument lets setenv overwrite; without it the values after the first would not
    // take effect.
    setenv("TAVELO_DESKTOP_NATIVE_LIFECYCLE_TEST", off, 1);
    EXPECT_FALSE(dl::native_lifecycle_test_enabled()) << off;
  }
  setenv("TAVELO_DESKTOP_NATIVE_LIFECYCLE_TEST", "1", 1);
  EXPECT_TRUE(dl::native_lifecycle_test_enabled());
  // Covers the unset case and also keeps the mode from leaking into later tests in the same
  // process.
  unsetenv("TAVELO_DESKTOP_NATIVE_LIFECYCLE_TEST");
  EXPECT_FALSE(dl::native_lifecycle_test_enabled());
}

// The flag counts only as a whole argument, at any position including the first, so
// "--background=1" does not match. A true second argument, self-test mode, overrides the flag.
TEST(Lifecycle, BackgroundFlagHidesOutsideSelfTestMode) {
  EXPECT_TRUE(dl::should_hide_background_window_on_setup({"prog", "--background"}, false));
  EXPECT_TRUE(dl::should_hide_background_window_on_setup({"--background"}, false));
  EXPECT_FALSE(dl::should_hide_background_window_on_setup({"prog", "--background"}, true));
  EXPECT_FALSE(dl::should_hide_background_window_on_setup({"prog", "--background=1"}, false));
  EXPECT_FALSE(dl::should_hide_background_window_on_setup({"prog"}, false));
}

// The very first request fails here, yet show and focus must still follow.
TEST(Lifecycle, ShowMainWindowTriesAllThreeRequestsIgnoringFailures) {
  FakeWindows windows;
  windows.main.failing = "unminimize";
  dl::show_main_window(windows);
  EXPECT_EQ(windows.main.calls, (std::vector<std::string>{"unminimize", "show", "focus"}));
  windows.has_main = false;
  dl::show_main_window(windows);  // no window: nothing happens
}

TEST(Lifecycle, DesktopShowMainWindowReportsTheFirstFailure) {
  FakeWindows windows;
  EXPECT_TRUE(dl::desktop_show_main_window(windows).ok());
  // The successful run above has already recorded its requests; they would otherwise mix with
  // those of the failing run.
  windows.main.calls.clear();
  windows.main.failing = "show";
  auto shown = dl::desktop_show_main_window(windows);
  EXPECT_EQ(shown.error(), "Could not show main window");
  // Unlike show_main_window, this one stops at the failure: focus is not requested after show
  // fails. The caller gets a fixed text, not the "no" of the fake window.
  EXPECT_EQ(windows.main.calls, (std::vector<std::string>{"unminimize", "show"}));
  windows.has_main = false;
  EXPECT_EQ(dl::desktop_show_main_window(windows).error(), "Main window unavailable");
}

// An open dialog outranks the tray: the close is prevented and the window is not hidden, whether
// or not there is a tray. Without a dialog, the tray decides between hiding and quitting.
TEST(Lifecycle, ClosingMainHidesItInTheTrayEndsTheProgramWithoutOneAndWaitsForItsDialog) {
  const struct {
    dl::WindowContext context;
    dl::EventOutcome outcome;
    std::vector<std::string> calls;
  } cases[] = {
      {{.tray_available = true, .dialog_open = false}, dl::EventOutcome::prevented, {"hide"}},
      {{.tray_available = false, .dialog_open = false}, dl::EventOutcome::quit, {}},
      {{.tray_available = true, .dialog_open = true}, dl::EventOutcome::prevented, {}},
      {{.tray_available = false, .dialog_open = true}, dl::EventOutcome::prevented, {}},
  };
  for (const auto& c : cases) {
    // Fresh windows for each case, so calls holds only what this close request caused.
    FakeWindows windows;
    EXPECT_EQ(dl::handle_window_event(windows, "main", dl::WindowEvent::close_requested, c.context),
              c.outcome);
    EXPECT_EQ(windows.main.calls, c.calls);
    // The same close request on another label, or another event on main, is left to default
    // handling in every one of these contexts.
    EXPECT_EQ(
        dl::handle_window_event(windows, "other", dl::WindowEvent::close_requested, c.context),
        dl::EventOutcome::default_handling);
    EXPECT_EQ(dl::handle_window_event(windows, "main", dl::WindowEvent::other, c.context),
              dl::EventOutcome::default_handling);
  }
}

TEST(Lifecycle, ABackgroundStartHidesInTheTrayAndMinimisesWithoutOne) {
  // Clears a value inherited from the environment, because in self-test mode the background flag
  // does not hide the window.
  unsetenv("TAVELO_DESKTOP_NATIVE_LIFECYCLE_TEST");
  const struct {
    std::vector<std::string> args;
    bool tray;
    std::vector<std::string> calls;
  } cases[] = {
      {{"prog", "--background"}, true, {"hide"}},
      {{"prog", "--background"}, false, {"minimize"}},
      {{"prog"}, true, {"unminimize", "show", "focus"}},
      {{"prog"}, false, {"unminimize", "show", "focus"}},
  };
  for (const auto& c : cases) {
    FakeWindows windows;
    dl::apply_initial_visibility(windows, c.args, c.tray);
    // A failure prints the argument count followed by the tray flag: "21" is two arguments with a
    // tray, "10" one argument without.
    EXPECT_EQ(windows.main.calls, c.calls) << c.args.size() << c.tray;
  }
}

// A press and its release arrive as separate states, and only the release acts, so one click does
// not show the window twice. Menu ids are compared with case, so "Quit-tavelo" does nothing.
TEST(Lifecycle, OnlyALeftButtonReleaseShowsTheWindow) {
  using K = dl::TrayEventKind;
  using B = dl::MouseButton;
  using S = dl::ButtonState;
  EXPECT_EQ(dl::tray_click_action(K::click, B::left, S::up), dl::TrayAction::show_main_window);
  EXPECT_EQ(dl::tray_click_action(K::click, B::left, S::down), dl::TrayAction::none);
  EXPECT_EQ(dl::tray_click_action(K::click, B::right, S::up), dl::TrayAction::none);
  EXPECT_EQ(dl::tray_click_action(K::double_click, B::left, S::up), dl::TrayAction::none);
  EXPECT_EQ(dl::tray_menu_action("show-tavelo"), dl::TrayAction::show_main_window);
  EXPECT_EQ(dl::tray_menu_action("quit-tavelo"), dl::TrayAction::quit);
  EXPECT_EQ(dl::tray_menu_action("Quit-tavelo"), dl::TrayAction::none);
}

TEST(LinuxBridges, AutostartEntryStartsTheProgramWithBackground) {
  // The process id in the folder name keeps test runs at the same time apart.
  auto root =
      std::filesystem::temp_directory_path() / ("tavelo-autostart-" + std::to_string(getpid()));
  // Redirects the entry into the test's own folder, so the user's real autostart directory is not
  // touched.
  setenv("XDG_CONFIG_HOME", root.c_str(), 1);
  auto made = tavelo::platform::Autostart::create({"tavelo-desktop",
                                                   "Tavelo Desktop",
                                                   "tavelo-desktop",
                                                   "/opt/ta velo/tavelo-desktop",
                                                   {"--background"}});
  ASSERT_TRUE(made.ok());
  EXPECT_FALSE(made->is_enabled());
  ASSERT_TRUE(made->enable().ok());
  EXPECT_TRUE(made->is_enabled());
  // The program path contains a blank, so it must be written in quotes, while the plain argument
  // stays bare.
  EXPECT_NE(slurp(root / "autostart/tavelo-desktop.desktop")
                .find("Exec=\"/opt/ta velo/tavelo-desktop\" --background\n"),
            std::string::npos);
  ASSERT_TRUE(made->disable().ok());
  EXPECT_FALSE(made->is_enabled());
  std::filesystem::remove_all(root);
}

TEST(LinuxBridges, SchemeRegistrationMakesTheEntryTheDefaultHandler) {
  auto root =
      std::filesystem::temp_directory_path() / ("tavelo-scheme-" + std::to_string(getpid()));
  setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
  setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
  std::filesystem::create_directories(root / "config");
  // The temporary stream is destroyed at the end of the statement, so the list is flushed and
  // closed before registration reads it.
  std::ofstream(root / "config/mimeapps.list")
      << "[Default Applications]\ntext/html=firefox.desktop\nx-scheme-handler/tavelo=old.desktop\n";
  tavelo::platform::SchemeRegistration registration{"tavelo-desktop", "Tavelo", "tavelo-desktop",
                                                    "/usr/bin/tavelo-desktop", "tavelo"};
  ASSERT_TRUE(tavelo::platform::register_url_scheme(registration).ok());
  // Registering again must change nothing: the comparison below allows a single handler line for
  // the scheme.
  ASSERT_TRUE(tavelo::platform::register_url_scheme(registration).ok());
  // The old handler's line is replaced, and the user's choice for text/html stays as it was.
  EXPECT_EQ(slurp(root / "config/mimeapps.list"),
            "[Default Applications]\ntext/html=firefox.desktop\n"
            "x-scheme-handler/tavelo=tavelo-desktop.desktop\n");
  const std::string entry = slurp(root / "data/applications/tavelo-desktop.desktop");
  EXPECT_NE(entry.find("MimeType=x-scheme-handler/tavelo;\n"), std::string::npos);
  // The %u is the desktop entry field code that the launcher replaces with the link being opened.
  EXPECT_NE(entry.find("Exec=/usr/bin/tavelo-desktop %u\n"), std::string::npos);
  std::filesystem::remove_all(root);
}
