// Where the single-instance socket lives, and whose connections it hears.
#include "instance_socket.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace tavelo::platform {
namespace {

namespace fs = std::filesystem;

// Points the runtime, temporary and cache variables at separate private folders, so the parent of
// a returned path tells which one was chosen. Members are initialised in declaration order, so the
// folders must stay above the variables that take their paths.
class InstanceSocketTest : public ::testing::Test {
 protected:
  fs::path private_dir(const fs::path& base) const {
    return base / ("tavelo-desktop-" + std::to_string(::getuid()));
  }
  // lstat looks at the path itself and does not follow a symbolic link. The mask drops the file
  // type and keeps the permission, set-id and sticky bits.
  mode_t mode_of(const fs::path& path) const {
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0);
    return info.st_mode & 07777;
  }

  testing::TempDir runtime{"tavelo-runtime-"};
  testing::TempDir temp{"tavelo-tmp-"};
  testing::TempDir home{"tavelo-home-"};
  const fs::path cache = home.path() / "cache";  // not made yet
  const fs::path lock = home.path() / "data" / "tavelo-desktop.lock";
  testing::ScopedEnv runtime_env{"XDG_RUNTIME_DIR", runtime.path().string()};
  testing::ScopedEnv temp_env{"TMPDIR", temp.path().string()};
  testing::ScopedEnv cache_env{"XDG_CACHE_HOME", cache.string()};
};

TEST_F(InstanceSocketTest, LivesInAPrivateDirectoryOfTheRuntimeOrElseTheCacheDirectory) {
  auto path = instance_socket_path(lock);
  ASSERT_TRUE(path.ok()) << path.error();
  EXPECT_EQ(path->parent_path(), private_dir(runtime.path()));
  EXPECT_EQ(mode_of(private_dir(runtime.path())), 0700u);

  // Hides the fixture's value for the rest of this test.
  testing::ScopedEnv unset{"XDG_RUNTIME_DIR", std::nullopt};
  auto fallback = instance_socket_path(lock);
  ASSERT_TRUE(fallback.ok()) << fallback.error();
  EXPECT_EQ(fallback->parent_path(), private_dir(cache));
  // The file name does not depend on which base directory is used.
  EXPECT_EQ(fallback->filename(), path->filename());
  EXPECT_EQ(mode_of(private_dir(cache)), 0700u);
}

// A local socket's address holds 107 bytes of path: a runtime directory that leaves the
// socket's path longer gives way to the cache directory, and where that is too long as well
// the start is refused with the path and its length.
TEST_F(InstanceSocketTest, ARuntimeDirectoryTooLongForTheSocketGivesWayToTheCacheDirectory) {
  auto usual = instance_socket_path(lock);
  ASSERT_TRUE(usual.ok()) << usual.error();
  // A folder in the runtime directory whose name makes the socket's path 107 bytes long.
  const auto padding = 107 - static_cast<long>(usual->string().size()) - 1;
  // The added folder costs its name plus one slash, hence the extra 1 taken off. With a usual path
  // of 80 bytes, padding is 26, and 80 + 1 + 26 gives 107.
  ASSERT_GT(padding, 0) << *usual;
  // With 0 extra the path is exactly 107 bytes and stays in the runtime folder; with 1 it would be
  // 108, so the cache directory is expected.
  for (const long extra : {0L, 1L}) {
    SCOPED_TRACE(extra);
    const fs::path folder =
        runtime.path() / std::string(static_cast<std::size_t>(padding + extra), 'r');
    fs::create_directories(folder);
    testing::ScopedEnv long_runtime{"XDG_RUNTIME_DIR", folder.string()};
    auto path = instance_socket_path(lock);
    ASSERT_TRUE(path.ok()) << path.error();
    EXPECT_EQ(path->parent_path(), private_dir(extra == 0 ? folder : cache));
    // A socket listens there.
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(path->string().size(), sizeof address.sun_path);
    // copy writes no terminating NUL; the zero-initialised address supplies it, which is why the
    // size must be strictly below that of sun_path.
    path->string().copy(address.sun_path, sizeof address.sun_path - 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    EXPECT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
    // Closing the descriptor leaves the socket's file in place, so it is removed here.
    fs::remove(*path);
  }

  // A folder name of 120 characters breaks the limit on its own, so neither base directory can
  // hold the socket.
  testing::ScopedEnv long_runtime{"XDG_RUNTIME_DIR",
                                  (runtime.path() / std::string(120, 'r')).string()};
  const fs::path long_cache = home.path() / std::string(120, 'c');
  testing::ScopedEnv long_cache_env{"XDG_CACHE_HOME", long_cache.string()};
  auto refused = instance_socket_path(lock);
  ASSERT_FALSE(refused.ok());
  EXPECT_NE(refused.error().find(private_dir(long_cache).string()), std::string::npos)
      << refused.error();
  EXPECT_NE(refused.error().find("at most 107"), std::string::npos) << refused.error();
}

// The lock path decides the socket's file name: equal lock paths give equal sockets, while another
// lock path gives another name in the same directory.
TEST_F(InstanceSocketTest, EachProfileHasASocketOfItsOwnThatStaysTheSameFromRunToRun) {
  auto first = instance_socket_path(lock);
  auto again = instance_socket_path(lock);
  auto other = instance_socket_path(home.path() / "other" / "tavelo-desktop.lock");
  ASSERT_TRUE(first.ok() && again.ok() && other.ok());
  EXPECT_EQ(*first, *again);
  EXPECT_NE(*first, *other);
  EXPECT_EQ(first->parent_path(), other->parent_path());
}

TEST_F(InstanceSocketTest, ADirectoryAnotherUserMadeInTheTemporaryDirectoryDoesNotStopStartUp) {
  if (::getuid() != 0) GTEST_SKIP() << "a directory of another user can be made only as root";
  testing::ScopedEnv unset{"XDG_RUNTIME_DIR", std::nullopt};
  // This is the name the private directory would have under TMPDIR, now owned by another user.
  // With no runtime directory set, the result must still lie in the cache directory.
  const auto planted = private_dir(temp.path());
  fs::create_directory(planted);
  ASSERT_EQ(::chown(planted.c_str(), 65534, 65534), 0);
  auto path = instance_socket_path(lock);
  ASSERT_TRUE(path.ok()) << path.error();
  EXPECT_EQ(path->parent_path(), private_dir(cache));
}

// One path is put through four states in turn: an own directory with too wide a mode, a link, a
// regular file and another user's directory. Only the first is accepted, after its mode is cut to
// 0700.
TEST_F(InstanceSocketTest, ClosesItsOwnOpenDirectoryAndRefusesAPlantedOne) {
  const auto dir = private_dir(runtime.path());
  fs::create_directory(dir);
  ::chmod(dir.c_str(), 0777);
  ASSERT_TRUE(instance_socket_path(lock).ok());
  EXPECT_EQ(mode_of(dir), 0700u);

  fs::remove(dir);
  fs::create_directory(runtime.path() / "elsewhere");
  // The link leads to a real directory of the same user, so only a check of the link itself can
  // refuse it.
  fs::create_directory_symlink(runtime.path() / "elsewhere", dir);
  EXPECT_NE(instance_socket_path(lock).error().find("is not a directory"), std::string::npos);

  fs::remove(dir);
  std::ofstream(dir.string()) << "planted";
  EXPECT_FALSE(instance_socket_path(lock).ok());

  // The skip comes this late so that the checks above also run for ordinary users.
  if (::getuid() != 0) GTEST_SKIP() << "a directory of another user can be made only as root";
  fs::remove(dir);
  fs::create_directory(dir);
  ASSERT_EQ(::chown(dir.c_str(), 65534, 65534), 0);
  EXPECT_NE(instance_socket_path(lock).error().find("belongs to another user"), std::string::npos);
}

// Both ends of the pair belong to this process, so the peer's user is our own. An invalid
// descriptor gives no value instead of some user id.
TEST(PeerUid, NamesTheUserAtTheOtherEnd) {
  int fds[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  EXPECT_EQ(peer_uid(fds[0]), ::getuid());
  ::close(fds[0]);
  ::close(fds[1]);
  EXPECT_EQ(peer_uid(-1), std::nullopt);
}

}  // namespace
}  // namespace tavelo::platform
