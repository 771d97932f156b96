/*
 * Tests how a visible window survives a restart. desktop_restart_visible stores the current
 * process id in an intent file and then asks the shell to restart; desktop_restore_visible_restart
 * reads that file, shows the window if another process wrote it, and then removes it. The file
 * lives in the application data directory, or in the isolated test directory when self-test mode
 * is on. Failures come back as fixed texts and leave an existing intent in place.
 */
#include "desktop_lifecycle/visible_restart.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "desktop_lifecycle/lifecycle_self_test.h"
#include "support/fake_app.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace tavelo::desktop_lifecycle {
namespace {

namespace fs = std::filesystem;
using testing::read_text;
using testing::ScopedEnv;
using testing::TempDir;
using testing::write_text;

class VisibleRestartTest : public ::testing::Test {
 protected:
  // Points to a subdirectory that does not exist yet, so a restart has to create it before it can
  // write the intent.
  VisibleRestartTest() { app_.data_dir = data_ / "app.tavelo.desktop"; }

  // Runs the restore with a show callback that counts its calls and fails with show_error_ when
  // that is set. The count goes up first, so failed attempts are counted too.
  Result<bool> restore() {
    return desktop_restore_visible_restart(app_, [this]() -> Result<void> {
      ++shows_;
      if (show_error_) return fail(*show_error_);
      return {};
    });
  }

  fs::path intent() const { return app_.data_dir / "visible-restart-v2"; }

  // Forces normal mode whatever the surrounding environment holds, so the intent goes to the data
  // directory.
  ScopedEnv normal_mode_{lifecycle_test_variable, std::nullopt};
  TempDir data_{"visible-restart-test-"};
  testing::FakeApp app_;
  int shows_ = 0;
  std::optional<std::string> show_error_;
};

TEST_F(VisibleRestartTest, RestartWritesOwnProcessIdThenAsksTheShellAndTheSameProcessKeepsIt) {
  ASSERT_TRUE(desktop_restart_visible(app_).ok());
  EXPECT_EQ(app_.restart_count.load(), 1);
  EXPECT_EQ(read_text(intent()), std::to_string(::getpid())) << "decimal, no line end";
  struct stat info {};
  ASSERT_EQ(::stat(intent().c_str(), &info), 0);
  // The file gets ordinary permissions: with a umask of 022 the expected mode is 0644. umask can
  // only be read by setting it, hence the second call that puts the old value back.
  EXPECT_EQ(
      info.st_mode & 0777, 0666 & ~[] {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        return mask;
      }());

  // The stored id equals that of the running process, which means that the restart has not
  // happened yet, so nothing is shown.
  auto restored = restore();
  ASSERT_TRUE(restored.ok()) << restored.error();
  EXPECT_FALSE(*restored);
  EXPECT_EQ(shows_, 0);
  EXPECT_TRUE(fs::exists(intent())) << "the writer's own call leaves the intent in place";
}

TEST_F(VisibleRestartTest, RestoreWithoutIntentRepliesFalseAndChangesNothing) {
  auto restored = restore();
  ASSERT_TRUE(restored.ok()) << restored.error();
  EXPECT_FALSE(*restored);
  EXPECT_EQ(shows_, 0);
  EXPECT_FALSE(fs::exists(intent()));
}

TEST_F(VisibleRestartTest, RestoreReadsOnlyAPlainUnsigned32BitNumberOfAnotherProcess) {
  // Any id other than our own will do; no process with this number has to exist.
  const std::string other = std::to_string(::getpid() + 1);
  struct Case {
    std::string content;
    bool consumed;  // else "Could not read restart intent" and the file stays
  };
  // One leading plus and leading zeros are accepted, up to 4294967295, the largest 32-bit value;
  // 4294967296 is one too many. Whitespace, a line end, a second sign or trailing letters are
  // refused, which fits a writer that stores bare digits.
  const Case cases[] = {
      {other, true},         {"+" + other, true},  {"000" + other, true}, {"4294967295", true},
      {other + "\n", false}, {" " + other, false}, {"++" + other, false}, {"-" + other, false},
      {"+", false},          {"", false},          {"4294967296", false}, {"12a", false},
      {"\xff\xfe", false},
  };
  for (const auto& c : cases) {
    fs::create_directories(app_.data_dir);
    // Written anew in each round, since accepted content is removed and refused content stays.
    // shows_ is reset for the same reason.
    write_text(intent(), c.content);
    shows_ = 0;
    auto restored = restore();
    if (c.consumed) {
      ASSERT_TRUE(restored.ok()) << c.content << ": " << restored.error();
      EXPECT_TRUE(*restored) << c.content;
      EXPECT_EQ(shows_, 1) << c.content;
      EXPECT_FALSE(fs::exists(intent())) << c.content;
    } else {
      ASSERT_FALSE(restored.ok()) << c.content;
      EXPECT_EQ(restored.error(), "Could not read restart intent") << c.content;
      EXPECT_EQ(shows_, 0) << c.content;
      EXPECT_EQ(read_text(intent()), c.content);
    }
  }
}

TEST_F(VisibleRestartTest, AFailedShowRepliesItsTextAndKeepsTheIntent) {
  fs::create_directories(app_.data_dir);
  write_text(intent(), std::to_string(::getpid() + 1));
  show_error_ = "Main window unavailable";
  auto restored = restore();
  ASSERT_FALSE(restored.ok());
  EXPECT_EQ(restored.error(), "Main window unavailable");
  // The intent is removed only after a successful show, so a later call can still restore the
  // window.
  EXPECT_TRUE(fs::exists(intent()));
}

TEST_F(VisibleRestartTest, UnusableLocationsGiveTheirTexts) {
  // A data directory that cannot be created: its parent is a regular file.
  write_text(data_ / "blocker", "x");
  app_.data_dir = data_ / "blocker" / "app";
  EXPECT_EQ(desktop_restart_visible(app_).error(), "Restart directory unavailable");
  EXPECT_EQ(restore().error(), "Restart directory unavailable");
  // An empty data directory gives the same text as one that cannot be created, and neither reaches
  // the restart request.
  app_.data_dir.clear();
  EXPECT_EQ(desktop_restart_visible(app_).error(), "Restart directory unavailable");
  EXPECT_EQ(app_.restart_count.load(), 0);

  // Something that is not a file where the intent goes.
  app_.data_dir = data_ / "app";
  // A directory at the intent's path makes both writing and reading fail although the parent
  // directory is usable, which gives the other two texts.
  fs::create_directories(intent());
  EXPECT_EQ(desktop_restart_visible(app_).error(), "Could not persist restart intent");
  EXPECT_EQ(restore().error(), "Could not read restart intent");
  EXPECT_EQ(app_.restart_count.load(), 0) << "no restart without a persisted intent";
}

TEST_F(VisibleRestartTest, SelfTestModeKeepsTheIntentInTheTestDirectoryOnly) {
  ScopedEnv mode(lifecycle_test_variable, "1");
  {
    ScopedEnv directory(lifecycle_directory_variable, std::nullopt);
    // Without a valid test directory, self-test mode fails and does not fall back to the real data
    // directory.
    EXPECT_EQ(desktop_restart_visible(app_).error(), "Isolated restart directory unavailable");
    EXPECT_EQ(restore().error(), "Isolated restart directory unavailable");
  }
  TempDir test_dir{"TaveloDesktopNativeLifecycle-restart-"};
  ScopedEnv directory(lifecycle_directory_variable, test_dir.path().string());
  ASSERT_TRUE(desktop_restart_visible(app_).ok());
  EXPECT_EQ(read_text(test_dir / "visible-restart-v2"), std::to_string(::getpid()));
  // Confirms that the real data directory was not even created during a successful self-test
  // restart.
  EXPECT_FALSE(fs::exists(app_.data_dir));
}

}  // namespace
}  // namespace tavelo::desktop_lifecycle
