// The desktop entries the program writes, read by the desktop's own parsers: Debian's xdg-open
// without a desktop of its own, gio, and desktop-file-validate, each in a private home.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "autostart.h"
#include "scheme_registration.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "xdg_paths.h"

extern char** environ;

namespace tavelo::platform {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using testing::read_text;
using testing::write_text;

TEST(DesktopExecQuote, QuotesOnlyWhatTheRulesReserve) {
  const struct {
    std::string arg;
    std::string written;
  } cases[] = {
      {"/usr/bin/tavelo-desktop", "/usr/bin/tavelo-desktop"},
      {"--background", "--background"},
      {"/opt/tavelo_2.0/a=b,c+d@e", "/opt/tavelo_2.0/a=b,c+d@e"},
      {"/opt/ta velo/tavelo-desktop", "\"/opt/ta velo/tavelo-desktop\""},
      {"/home/~me/x", "\"/home/~me/x\""},
      {"a;b", "\"a;b\""},
      {"it's", "\"it's\""},
      {"", "\"\""},
      // A literal percent sign is doubled, quoted or not.
      {"/opt/100%/t", "/opt/100%%/t"},
      {"/opt/100% sure", "\"/opt/100%% sure\""},
      // Inside quotes " ` $ \ take a backslash, doubled by the string value's escaping.
      {"a\"b", "\"a\\\\\"b\""},
      {"$HOME", "\"\\\\$HOME\""},
      {"a`b", "\"a\\\\`b\""},
      {"a\\b", "\"a\\\\\\\\b\""},
      {"a\nb", "\"a\\nb\""},
      {"a\tb", "\"a\\tb\""},
  };
  for (const auto& c : cases) EXPECT_EQ(desktop_exec_quote(c.arg), c.written) << c.arg;
}

// Runs a program with exactly `env` and at most 20 s; its exit status, or -1.
int run_in(std::vector<std::string> argv, std::vector<std::string> env) {
  argv.insert(argv.begin(), {"/usr/bin/timeout", "20"});
  std::vector<char*> args;
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  std::vector<char*> vars;
  for (auto& v : env) vars.push_back(v.data());
  vars.push_back(nullptr);
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, args[0], &files, nullptr, args.data(), vars.data());
  posix_spawn_file_actions_destroy(&files);
  if (rc != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// Runs `step`, and tells whether it ended within 10 s; one blocked opening `fifo` is let go.
bool ends_soon(const std::function<void()>& step, const fs::path& fifo) {
  std::promise<void> ended;
  auto done = ended.get_future();
  std::thread worker([&] {
    step();
    ended.set_value();
  });
  const bool soon = done.wait_for(10s) == std::future_status::ready;
  if (!soon) ::close(::open(fifo.c_str(), O_WRONLY | O_NONBLOCK));
  worker.join();
  return soon;
}

// Runs `step` in a child as a user the file rights apply to (root reads a file of mode 000).
void as_ordinary_user(const fs::path& home, const std::function<void()>& step) {
  if (::geteuid() != 0) return step();
  for (const auto& entry : fs::recursive_directory_iterator(home))
    ASSERT_EQ(::lchown(entry.path().c_str(), 65534, 65534), 0);
  ASSERT_EQ(::chown(home.c_str(), 65534, 65534), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
    step();
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// A private home with a stand-in program that writes its arguments, one per line, to a file.
class DesktopEntriesTest : public ::testing::Test {
 protected:
  // The program lives in `folder` under the home, so a test can give its path blanks.
  fs::path install_program(const std::string& folder) {
    const fs::path bin = home / folder;
    fs::create_directories(bin);
    const fs::path program = bin / "tavelo-desktop";
    write_text(program, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" +
                            seen.string() + ".tmp' && mv '" + seen.string() + ".tmp' '" +
                            seen.string() + "'\n");
    ::chmod(program.c_str(), 0700);
    return program;
  }

  // Nothing that names a desktop, a display that cannot exist and a bus that is not there:
  // xdg-open takes its generic path and parses Exec itself.
  std::vector<std::string> plain_session() const {
    return {"HOME=" + home.string(),
            "PATH=/usr/bin:/bin",
            "XDG_CONFIG_HOME=" + (home / ".config").string(),
            "XDG_DATA_HOME=" + (home / ".local/share").string(),
            "XDG_DATA_DIRS=" + (dir / "no-system-data").string(),
            "XDG_CONFIG_DIRS=" + (dir / "no-system-config").string(),
            "DISPLAY=:65535",
            "DBUS_SESSION_BUS_ADDRESS=unix:path=" + (dir / "no-bus").string()};
  }

  // What the stand-in program was started with, once it has written it.
  std::vector<std::string> arguments_seen() const {
    const auto deadline = std::chrono::steady_clock::now() + 15s;
    while (!fs::exists(seen) && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(20ms);
    std::vector<std::string> lines;
    std::string text = read_text(seen);
    for (std::size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
      lines.push_back(text.substr(at, end - at));
    return lines;
  }

  void register_scheme(const fs::path& program) {
    ASSERT_TRUE(register_url_scheme(
                    {"tavelo-desktop", "Tavelo Desktop", "tavelo-desktop", program, "tavelo"})
                    .ok());
  }

  testing::TempDir dir{"tavelo-entries-"};
  fs::path home = dir / "home";
  fs::path seen = dir / "seen";
  testing::ScopedEnv config{"XDG_CONFIG_HOME", (home / ".config").string()};
  testing::ScopedEnv data{"XDG_DATA_HOME", (home / ".local/share").string()};
};

TEST_F(DesktopEntriesTest, XdgOpenWithoutADesktopStartsTheSchemeHandlerWithTheLink) {
  register_scheme(install_program("bin"));
  const std::string link = "tavelo://workspace/w1/notifications?x=1&y=2";
  EXPECT_EQ(run_in({"/usr/bin/xdg-open", link}, plain_session()), 0);
  EXPECT_EQ(arguments_seen(), std::vector<std::string>{link});
}

TEST_F(DesktopEntriesTest, GioOpensTheLinkWithTheHandlerAlsoFromAPathThatNeedsQuoting) {
  for (const std::string folder : {"bin", "Meine \"Programme\"/$Ta\\velo"}) {
    fs::remove(seen);
    register_scheme(install_program(folder));
    const std::string link = "tavelo://chats";
    EXPECT_EQ(run_in({"/usr/bin/gio", "open", link}, plain_session()), 0) << folder;
    EXPECT_EQ(arguments_seen(), std::vector<std::string>{link}) << folder;
  }
}

TEST_F(DesktopEntriesTest, TheAutostartEntryStartsTheProgramWithBackground) {
  const fs::path program = install_program("Meine Programme");
  auto autostart = Autostart::create(
      {"tavelo-desktop", "Tavelo Desktop", "tavelo-desktop", program, {"--background"}});
  ASSERT_TRUE(autostart.ok());
  ASSERT_TRUE(autostart->enable().ok());
  EXPECT_EQ(run_in({"/usr/bin/gio", "launch", autostart->entry_path().string()}, plain_session()),
            0);
  EXPECT_EQ(arguments_seen(), std::vector<std::string>{"--background"});
}

TEST_F(DesktopEntriesTest, BothEntriesCarryTheProductsNameAndIconAndAreValid) {
  const fs::path program = install_program("bin");
  register_scheme(program);
  auto autostart = Autostart::create(
      {"tavelo-desktop", "Tavelo Desktop", "tavelo-desktop", program, {"--background"}});
  ASSERT_TRUE(autostart.ok());
  ASSERT_TRUE(autostart->enable().ok());
  const fs::path scheme_entry = home / ".local/share/applications/tavelo-desktop.desktop";
  for (const fs::path& entry : {scheme_entry, autostart->entry_path()}) {
    const std::string text = read_text(entry);
    EXPECT_NE(text.find("\nName=Tavelo Desktop\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nIcon=tavelo-desktop\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("startup script"), std::string::npos) << text;
    EXPECT_EQ(run_in({"/usr/bin/desktop-file-validate", entry.string()}, plain_session()), 0)
        << text;
  }
  EXPECT_NE(read_text(scheme_entry).find("\nExec=" + program.string() + " %u\n"),
            std::string::npos);
  EXPECT_NE(
      read_text(autostart->entry_path()).find("\nExec=" + program.string() + " --background\n"),
      std::string::npos);
}

// The user's own mimeapps.list, read at every start: a FIFO must not block it, nor a huge file
// slow it; a list that cannot be read keeps the user's other lines, and a link kept in dotfiles
// stays a link.
TEST_F(DesktopEntriesTest, TheUsersMimeappsListIsNeitherWaitedForNorLostNorUnlinked) {
  const fs::path program = install_program("bin");
  const fs::path list = home / ".config/mimeapps.list";
  const std::string users = "[Default Applications]\ntext/html=firefox.desktop\n";
  const std::string ours = "x-scheme-handler/tavelo=tavelo-desktop.desktop\n";
  const std::string huge = users + std::string(2 << 20, '#') + "\n";
  const fs::path dotfiles = home / "dotfiles/mimeapps.list";
  for (const std::string kind : {"fifo", "oversized", "unreadable", "link"}) {
    SCOPED_TRACE(kind);
    fs::remove_all(home / ".config");
    fs::create_directories(list.parent_path());
    if (kind == "fifo") {
      ASSERT_EQ(::mkfifo(list.c_str(), 0600), 0);
    }
    if (kind == "oversized") write_text(list, huge);
    if (kind == "unreadable") {
      write_text(list, users);
      ::chmod(list.c_str(), 0);
    }
    if (kind == "link") {
      fs::create_directories(dotfiles.parent_path());
      write_text(dotfiles, users);
      fs::create_symlink(dotfiles, list);
    }
    const auto registration =
        SchemeRegistration{"tavelo-desktop", "Tavelo Desktop", "tavelo-desktop", program, "tavelo"};
    if (kind == "unreadable") {
      as_ordinary_user(home, [&] { (void)register_url_scheme(registration); });
      ::chmod(list.c_str(), 0600);
    } else {
      EXPECT_TRUE(ends_soon([&] { (void)register_url_scheme(registration); }, list));
    }
    if (kind == "fifo") {
      EXPECT_TRUE(fs::is_fifo(list));
    }
    if (kind == "oversized") {
      EXPECT_EQ(read_text(list), huge);
    }
    if (kind == "unreadable") {
      EXPECT_EQ(read_text(list), users);
    }
    if (kind == "link") {
      EXPECT_TRUE(fs::is_symlink(list));
      EXPECT_EQ(read_text(dotfiles), users + ours);
    }
    for (const auto& entry : fs::recursive_directory_iterator(home))
      EXPECT_NE(entry.path().extension(), ".tmp") << entry.path();
  }
}

TEST_F(DesktopEntriesTest, AnEntryThatCannotBeWrittenLeavesNoTemporaryFileBehind) {
  const fs::path program = install_program("bin");
  auto autostart = Autostart::create(
      {"tavelo-desktop", "Tavelo Desktop", "tavelo-desktop", program, {"--background"}});
  ASSERT_TRUE(autostart.ok());
  const fs::path scheme_entry = home / ".local/share/applications/tavelo-desktop.desktop";
  fs::create_directories(autostart->entry_path());
  fs::create_directories(scheme_entry);
  EXPECT_FALSE(autostart->enable().ok());
  EXPECT_FALSE(
      register_url_scheme({"tavelo-desktop", "Tavelo Desktop", "tavelo-desktop", program, "tavelo"})
          .ok());
  for (const auto& entry : fs::recursive_directory_iterator(home))
    EXPECT_NE(entry.path().extension(), ".tmp") << entry.path();
}

}  // namespace
}  // namespace tavelo::platform
