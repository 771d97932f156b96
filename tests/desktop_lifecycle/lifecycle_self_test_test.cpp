/*
 * Tests the self-test mode in which the application proves that it can restart, using marker files
 * in a temporary directory. Two environment variables control it: one switches the mode on, the
 * other names the directory, which must pass strict checks. handle_page_load reacts to a finished
 * load of the main webview by writing markers, and a watcher then waits for an authorization file
 * before it requests the restart. Which markers already exist tells the code whether it runs in
 * the first or the relaunched process, so the tests prepare files before they trigger a load.
 */
#include "desktop_lifecycle/lifecycle_self_test.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "support/fake_app.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace tavelo::desktop_lifecycle {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::read_text;
using testing::ScopedEnv;
using testing::TempDir;
using testing::write_text;

// Records scripts passed to eval, which lets a test show that nothing was run directly on the
// webview.
class FakeWebview final : public Webview {
 public:
  explicit FakeWebview(std::string label) : label_(std::move(label)) {}
  [[nodiscard]] std::string_view label() const override { return label_; }
  [[nodiscard]] std::string url() const override { return "tavelo://localhost/"; }
  void eval(std::string script) override { scripts.push_back(std::move(script)); }
  std::vector<std::string> scripts;

 private:
  std::string label_;
};

const PageLoadEvent finished{PageLoadKind::finished, "tavelo://localhost/"};

TEST(LifecycleTestMode, OnOnlyForExactlyTheOneCharacterOne) {
  const std::pair<std::optional<std::string>, bool> cases[] = {
      {"1", true},   {"true", false}, {"01", false},
      {"1 ", false}, {"", false},     {std::nullopt, false}};
  for (const auto& [value, on] : cases) {
    ScopedEnv env(lifecycle_test_variable, value);
    EXPECT_EQ(native_lifecycle_test_enabled(), on) << value.value_or("(unset)");
  }
}

// Creates accepted and refused directories side by side, differing in prefix, letter case or depth
// below the temporary directory.
TEST(LifecycleTestDirectory, OnlyAPrefixedDirectChildOfTheCanonicalTemporaryDirectory) {
  ScopedEnv mode(lifecycle_test_variable, "1");
  TempDir valid{"TaveloDesktopNativeLifecycle-"};
  TempDir outside_prefix{"TaveloDesktopNativeLifecyclx-"};
  TempDir lower_case{"taveloDesktopNativeLifecycle-"};
  TempDir holder{"lifecycle-holder-"};
  fs::create_directories(holder / "TaveloDesktopNativeLifecycle-deeper");
  fs::create_symlink(valid.path(), holder / "link");
  // The bare prefix with nothing after it is also a valid name. It is not unique, so the result of
  // create_directory is kept and the directory is removed at the end only if this test made it.
  const fs::path prefix_alone = fs::temp_directory_path() / "TaveloDesktopNativeLifecycle-";
  const bool made_prefix_alone = fs::create_directory(prefix_alone);

  // Has to run before the loop, while the directory variable is still unset.
  EXPECT_EQ(native_lifecycle_test_directory(), std::nullopt) << "variable unset";
  const std::pair<fs::path, bool> cases[] = {
      {valid.path(), true},
      {holder / "link", true},  // canonical form decides
      {valid.path() / ".." / valid.path().filename(), true},
      {prefix_alone, true},
      {holder / "TaveloDesktopNativeLifecycle-deeper", false},
      {outside_prefix.path(), false},
      {lower_case.path(), false},
      {fs::temp_directory_path() / "TaveloDesktopNativeLifecycle-missing", false},
      {fs::temp_directory_path() / "TaveloDesktopNativeLifecycl", false},
  };
  for (const auto& [path, accepted] : cases) {
    ScopedEnv directory(lifecycle_directory_variable, path.string());
    const auto found = native_lifecycle_test_directory();
    EXPECT_EQ(found.has_value(), accepted) << path;
    if (found && accepted) {
      // The result is the resolved path and not the text of the variable: for the link it is the
      // directory the link points to.
      EXPECT_EQ(*found, fs::canonical(path));
    }
  }
  {
    ScopedEnv normal(lifecycle_test_variable, "true");
    ScopedEnv directory(lifecycle_directory_variable, valid.path().string());
    EXPECT_EQ(native_lifecycle_test_directory(), std::nullopt) << "only in self-test mode";
  }
  if (made_prefix_alone) fs::remove(prefix_alone);
}

// Switches the mode on but leaves the directory variable unset, so each test that needs the
// directory sets it itself.
class PageLoadTest : public ::testing::Test {
 protected:
  // Counts calls of the hide callback in hides_, where a real application would hide its window.
  void load(Webview& webview, const PageLoadEvent& event = finished) {
    handle_page_load(*app_, webview, event, [this] { ++hides_; });
  }

  ScopedEnv mode_{lifecycle_test_variable, "1"};
  TempDir dir_{"TaveloDesktopNativeLifecycle-page-"};
  ScopedEnv directory_{lifecycle_directory_variable, std::nullopt};
  // The watcher thread may outlive a test; the app it talks to must too.
  testing::FakeApp* app_ = new testing::FakeApp();
  FakeWebview main_{"main"};
  int hides_ = 0;
};

TEST_F(PageLoadTest, FirstProcessHidesMarksReadyAndRequestsTheRestartOnceAuthorized) {
  ScopedEnv directory(lifecycle_directory_variable, dir_.path().string());
  // Written before the load, so the watcher finds the authorization already there and need not
  // wait for it.
  write_text(dir_ / "relaunch-authorized", "");
  load(main_);
  EXPECT_EQ(hides_, 1);
  EXPECT_EQ(read_text(dir_ / "webview-ready"), "ready\n");
  // The request comes from another thread, so the test polls for up to 500 * 10 ms = 5 s and goes
  // on as soon as a script arrives.
  for (int i = 0; i < 500 && app_->scripts_snapshot().empty(); ++i)
    std::this_thread::sleep_for(10ms);
  ASSERT_EQ(app_->scripts_snapshot(),
            std::vector<std::string>{std::string(restart_request_script)});
  // Read without further waiting, which relies on the marker being written before the script is
  // sent.
  EXPECT_EQ(read_text(dir_ / "restart-requested"), "restart\n");
  EXPECT_TRUE(main_.scripts.empty()) << "the watcher goes through the any-thread path";
}

TEST_F(PageLoadTest, RelaunchedProcessOnlyMarksItsReadiness) {
  ScopedEnv directory(lifecycle_directory_variable, dir_.path().string());
  // This marker is what identifies the relaunched process. The authorization is present too, yet
  // the load must not hide the window again.
  write_text(dir_ / "restart-requested", "restart\n");
  write_text(dir_ / "relaunch-authorized", "");
  load(main_);
  EXPECT_EQ(read_text(dir_ / "relaunch-webview-ready"), "ready\n");
  EXPECT_EQ(hides_, 0);
  EXPECT_FALSE(fs::exists(dir_ / "webview-ready"));
}

// Each load fails one condition: the event kind, the webview label, the mode or the directory. No
// hide and an empty directory at the end cover all four together.
TEST_F(PageLoadTest, StartedLoadsOtherWebviewsAndNormalModeDoNothing) {
  ScopedEnv directory(lifecycle_directory_variable, dir_.path().string());
  FakeWebview other{"main2"};
  load(main_, PageLoadEvent{PageLoadKind::started, ""});
  load(other);
  {
    // The inner scope limits the switched-off mode to this load; otherwise the bad directory below
    // would not be what stops the last one.
    ScopedEnv normal(lifecycle_test_variable, std::nullopt);
    load(main_);
  }
  ScopedEnv bad_directory(lifecycle_directory_variable, "/");
  load(main_);
  EXPECT_EQ(hides_, 0);
  EXPECT_TRUE(fs::is_empty(dir_.path()));
}

TEST_F(PageLoadTest, WatcherGivesUpWithoutAuthorizationAndNeverRequestsTwice) {
  // Calls the watcher directly with short times, so its outcome can be checked right after the
  // call without polling.
  watch_for_relaunch_authorization(*app_, dir_.path(), 50ms, 10ms);
  EXPECT_FALSE(fs::exists(dir_ / "restart-requested"));

  write_text(dir_ / "relaunch-authorized", "");
  // The content differs from the "restart" text the code writes, so an overwrite would be noticed.
  write_text(dir_ / "restart-requested", "earlier\n");
  watch_for_relaunch_authorization(*app_, dir_.path(), 50ms, 10ms);
  EXPECT_EQ(read_text(dir_ / "restart-requested"), "earlier\n");

  fs::remove(dir_ / "restart-requested");
  fs::remove(dir_ / "relaunch-authorized");
  fs::create_directory(dir_ / "relaunch-authorized");  // only a regular file counts
  watch_for_relaunch_authorization(*app_, dir_.path(), 50ms, 10ms);
  EXPECT_FALSE(fs::exists(dir_ / "restart-requested"));
  EXPECT_TRUE(app_->scripts_snapshot().empty());
}

TEST_F(PageLoadTest, ConsumedMarkerOnlyAfterARequestedRestart) {
  ScopedEnv directory(lifecycle_directory_variable, dir_.path().string());
  // The first call must leave no file, because no restart was requested; the second call differs
  // only in that the request marker now exists.
  write_visible_restart_consumed_marker();
  EXPECT_FALSE(fs::exists(dir_ / "visible-restart-consumed"));
  write_text(dir_ / "restart-requested", "restart\n");
  write_visible_restart_consumed_marker();
  EXPECT_EQ(read_text(dir_ / "visible-restart-consumed"), "visible\n");
}

}  // namespace
}  // namespace tavelo::desktop_lifecycle
