// The permission bits a rewritten user file ends with.
#include "user_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>

#include "support/temp_dir.h"

namespace tavelo::platform {
namespace {

namespace fs = std::filesystem;

mode_t mode_of(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

// A new file follows the umask; a file that was there keeps its bits, also one behind a link,
// which is replaced by a file of its own and leaves its target as it was.
TEST(ReplaceUserFile, ANewFileFollowsTheUmaskAndAKeptOneKeepsItsMode) {
  struct Case {
    const char* name;
    mode_t umask;
    std::optional<mode_t> there;  // a regular file of this mode at the path
    bool behind_link;             // the path is a link to it (or to nothing)
    mode_t expected;
  };
  const Case cases[] = {
      {"new, umask 022", 022, std::nullopt, false, 0644},
      {"new, umask 077", 077, std::nullopt, false, 0600},
      {"new, umask 002", 002, std::nullopt, false, 0664},
      {"kept 0600 under umask 022", 022, 0600, false, 0600},
      {"kept 0664 under umask 077", 077, 0664, false, 0664},
      {"link to a 0640 file", 022, 0640, true, 0640},
      {"link to nothing, umask 077", 077, std::nullopt, true, 0600},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir dir{"tavelo-user-file-"};
    const fs::path path = dir / "entry.desktop";
    const fs::path target = dir / "dotfiles" / "entry.desktop";
    const fs::path file = c.behind_link ? target : path;
    fs::create_directories(target.parent_path());
    if (c.there) {
      testing::write_text(file, "old\n");
      ASSERT_EQ(::chmod(file.c_str(), *c.there), 0);
    }
    if (c.behind_link) fs::create_symlink(target, path);
    const mode_t before = ::umask(c.umask);
    const auto written = replace_user_file(path, "new\n");
    ::umask(before);
    ASSERT_TRUE(written.ok()) << written.error();
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(path)));
    EXPECT_EQ(mode_of(path), c.expected);
    EXPECT_EQ(testing::read_text(path), "new\n");
    if (c.behind_link && c.there) {
      EXPECT_EQ(testing::read_text(target), "old\n");
      EXPECT_EQ(mode_of(target), *c.there);
    }
  }
}

}  // namespace
}  // namespace tavelo::platform
