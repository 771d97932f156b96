// The product's icon in the user's icon theme, written at every start: what the user keeps
// at its paths is neither waited for nor written through.
#include "product_icon.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <thread>

#include "support/temp_dir.h"

namespace tavelo::shell {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The icon installed into a fresh theme with `plant` at its 48 px path. One that does not end
// within 10 s fails the test, and a FIFO it waits for is then let go.
std::optional<fs::path> install_beside(const testing::TempDir& dir,
                                       const std::function<void(const fs::path&)>& plant) {
  const fs::path data_home = dir / "data";
  fs::remove_all(data_home);
  const fs::path icon = data_home / "icons/hicolor/48x48/apps/tavelo-desktop.png";
  fs::create_directories(icon.parent_path());
  plant(icon);
  auto installed = std::async(std::launch::async,
                              [&] { return install_product_icon(data_home, "tavelo-desktop"); });
  if (installed.wait_for(10s) != std::future_status::ready) {
    ADD_FAILURE() << "the install waited for what lies at " << icon;
    ::close(::open(icon.c_str(), O_WRONLY | O_NONBLOCK));
  }
  return installed.get();
}

TEST(ProductIcon, ALinkInTheIconsPlaceIsReplacedAndTheUsersFileKept) {
  testing::TempDir dir{"tavelo-icon-"};
  const fs::path users = dir / "holiday.jpg";
  testing::write_text(users, "the user's own picture");
  fs::path icon;
  const auto installed = install_beside(dir, [&](const fs::path& path) {
    icon = path;
    fs::create_symlink(users, path);
  });
  ASSERT_TRUE(installed.has_value());
  EXPECT_EQ(testing::read_text(users), "the user's own picture");
  EXPECT_FALSE(fs::is_symlink(icon));
  EXPECT_EQ(testing::read_text(icon).substr(1, 3), "PNG");
}

TEST(ProductIcon, AFifoOrAFolderInTheIconsPlaceIsNoInstalledIconAndNoWait) {
  testing::TempDir dir{"tavelo-icon-"};
  const auto fifo =
      install_beside(dir, [](const fs::path& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); });
  EXPECT_EQ(fifo, std::nullopt);
  EXPECT_TRUE(fs::is_fifo(dir / "data/icons/hicolor/48x48/apps/tavelo-desktop.png"));
  const auto folder = install_beside(dir, [](const fs::path& path) { fs::create_directory(path); });
  EXPECT_EQ(folder, std::nullopt);
}

}  // namespace
}  // namespace tavelo::shell
