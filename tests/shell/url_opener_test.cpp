// The URL opener against stand-in xdg-open programs on a private PATH.
#include "url_opener.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace tavelo::platform {
namespace {

class UrlOpenerTest : public ::testing::Test {
 protected:
  // An xdg-open that runs `body` with the target as $1.
  void install_opener(const std::string& body) {
    const auto path = dir.path() / "xdg-open";
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    ::chmod(path.c_str(), 0700);
  }

  testing::TempDir dir{"tavelo-opener-"};
  testing::ScopedEnv path{"PATH", dir.path().string()};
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
  install_opener("exec /bin/sleep 2");
  EXPECT_TRUE(
      open_with_default_application("https://example.org/", std::chrono::milliseconds(100)).ok());
}

}  // namespace
}  // namespace tavelo::platform
