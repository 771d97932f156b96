// The URL opener against stand-in xdg-open programs on a private PATH.
#include "url_opener.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include "async/runtime.h"
#include "async/timeout.h"
#include "auth/external_url.h"
#include "documents/documents_commands.h"
#include "support/fake_app.h"
#include "support/run_task.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace tavelo::platform {
namespace {

// PATH holds nothing but the temporary directory, so a script here must name outside programs by
// full path, as in /bin/sleep; printf, exit and : work because the shell has them built in.
class UrlOpenerTest : public ::testing::Test {
 protected:
  // An xdg-open that runs `body` with the target as $1.
  void install_opener(const std::string& body) {
    const auto path = dir.path() / "xdg-open";
    // The temporary stream closes at the end of this statement. The script must not be open for
    // writing when it is run, or Linux refuses to execute it. A second install in the same test
    // truncates and replaces the first.
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    ::chmod(path.c_str(), 0700);
  }

  // Drives the task from a thread of its own, so the test body can act while the task is pending.
  // The lambda is mutable because it moves the task out. A future from std::async blocks in its
  // destructor, so a test that leaves early still waits for run_task to return before the
  // fixture's runtime is destroyed.
  template <class T>
  std::future<T> start(async::Task<T> task) {
    return std::async(std::launch::async, [this, task = std::move(task)]() mutable {
      return testing::run_task(runtime, std::move(task), std::chrono::seconds(60));
    });
  }

  testing::TempDir dir{"tavelo-opener-"};
  testing::ScopedEnv path{"PATH", dir.path().string()};
  async::Runtime runtime{async::RuntimeOptions{1, 1}};
};

TEST_F(UrlOpenerTest, PassesTheTargetAsOneArgumentAndSucceedsWhenTheOpenerDoes) {
  const auto seen = dir.path() / "seen";
  install_opener("printf '%s' \"$1\" > '" + seen.string() + "'");
  const std::string url = "https://example.org/a b?x=1&y='2'";
  ASSERT_TRUE(open_with_default_application(url).ok());
  std::ifstream in(seen);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), url);
}

TEST_F(UrlOpenerTest, ReportsTheOpenersFailureAndAMissingOpener) {
  // Status 3 has a message of its own, while 9 below stands for the statuses that are reported by
  // number.
  install_opener("exit 3");
  auto failed = open_with_default_application("https://example.org/");
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), "no application to open it is installed");

  install_opener("exit 9");
  EXPECT_EQ(open_with_default_application("https://example.org/").error(),
            "xdg-open ended with status 9");

  std::filesystem::remove(dir.path() / "xdg-open");
  EXPECT_EQ(open_with_default_application("https://example.org/").error(),
            "no URL opener is installed (xdg-open was not found)");
}

TEST_F(UrlOpenerTest, AnOpenerThatStaysInTheForegroundCountsAsOpenedAfterTheBound) {
  // With exec the sleep takes the shell's place, so the process started is the one that stays. It
  // runs for 2 seconds against a bound of 100 ms, so success is reported before there is an exit
  // status.
  install_opener("exec /bin/sleep 2");
  EXPECT_TRUE(
      open_with_default_application("https://example.org/", std::chrono::milliseconds(100)).ok());
  EXPECT_TRUE(
      testing::run_task(runtime, async_open_with_default_application(
                                     "https://example.org/", std::chrono::milliseconds(100)))
          .ok());
}

TEST_F(UrlOpenerTest, StartingAnswersWhileTheOpenerStaysInTheForegroundAndReportsALaunchFailure) {
  const auto release = dir.path() / "release";
  const auto ended = dir.path() / "ended";
  // Two files form the handshake: the script polls for the first every 20 ms and creates the
  // second as its last act.
  install_opener("while [ ! -e '" + release.string() + "' ]; do /bin/sleep 0.02; done; : > '" +
                 ended.string() + "'");
  EXPECT_TRUE(start_default_application("https://example.org/").ok());
  // Answered while the opener still waits for the test.
  EXPECT_FALSE(std::filesystem::exists(ended));
  std::ofstream(release.string()) << "";
  // The opener must see the release before the directory goes, or it would wait for ever.
  for (int i = 0; i < 500 && !std::filesystem::exists(ended); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // The loop above gives up after 500 rounds of 20 ms, about 10 seconds, so a script that never
  // ends fails here instead of hanging the test.
  EXPECT_TRUE(std::filesystem::exists(ended));

  std::filesystem::remove(dir.path() / "xdg-open");
  EXPECT_EQ(start_default_application("https://example.org/").error(),
            "no URL opener is installed (xdg-open was not found)");
}

// A script's answer comes after the spawn returns: an opener that fails within the short wait
// gives the commands' failure texts, not a success.
TEST_F(UrlOpenerTest, StartingReportsAnOpenerThatFailsAtOnceThroughTheCommands) {
  testing::FakeApp app;
  // Routes the fake's open_url to the real opener, so the commands below meet a true exit status.
  app.opener = [](std::string_view url) { return start_default_application(std::string(url)); };
  // The first script fails at once, the second after 100 ms, which must still fall within the wait
  // of the start call.
  for (const char* opener : {"exit 3", "/bin/sleep 0.1; exit 3"}) {
    install_opener(opener);
    EXPECT_EQ(start_default_application("https://example.org/").error(),
              "no application to open it is installed")
        << opener;
    EXPECT_EQ(auth::open_external_url(app, "https://example.org/").error(),
              "Die externe Adresse konnte nicht geöffnet werden: "
              "no application to open it is installed")
        << opener;
    EXPECT_EQ(documents::documents_open_download(
                  app, documents::DocumentsSettings{},
                  "https://tavelo-document-vault.s3.eu-central-1.amazonaws.com/k")
                  .error(),
              "Das Dokument konnte nicht geöffnet werden: no application to open it is installed")
        << opener;
  }
}

// Suspends `count` times for 10 ms, so five ticks need the worker again and again over at least 50
// ms.
async::Task<int> ticks(int count) {
  for (int i = 0; i < count; ++i) co_await async::sleep_for(std::chrono::milliseconds(10));
  co_return count;
}

TEST_F(UrlOpenerTest, FromATaskTheOpenersAnswerIsAwaitedWhileOtherTasksRunOnTheSameWorker) {
  const auto release = dir.path() / "release";
  // Answers only once the test lets it.
  install_opener("while [ ! -e '" + release.string() + "' ]; do /bin/sleep 0.02; done; exit 3");
  // The 30 second bound is far longer than the 10 seconds allowed to the ticks, so it cannot end
  // the wait first and turn the pending opener into a success.
  auto opened =
      start(async_open_with_default_application("https://example.org/", std::chrono::seconds(30)));
  // The runtime has one worker: these run only if the waiting opener leaves it free.
  auto other = start(ticks(5));
  ASSERT_EQ(other.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(other.get(), 5);
  // A wait of zero only polls: the opener's answer is still outstanding after the ticks have
  // finished.
  EXPECT_EQ(opened.wait_for(std::chrono::seconds(0)), std::future_status::timeout);

  std::ofstream(release.string()) << "";
  ASSERT_EQ(opened.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(opened.get().error(), "no application to open it is installed");
}

}  // namespace
}  // namespace tavelo::platform
