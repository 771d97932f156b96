// Runs under its own D-Bus session (dbus-run-session) that starts no services, with a fake
// notification server that each test starts.
#include "dbus_notifier.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "push/click_queue.h"

namespace tavelo::platform {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

class FakeServer {
 public:
  explicit FakeServer(std::vector<std::string> options = {}) {
    log_ = fs::temp_directory_path() / ("fake-notifications-" + std::to_string(::getpid()) + "-" +
                                        std::to_string(counter_++) + ".log");
    fs::remove(log_);
    fs::remove(ready_path());
    int fds[2];
    if (::pipe(fds) != 0) throw std::runtime_error("pipe");
    std::vector<std::string> args{TAVELO_SYSTEM_PYTHON, TAVELO_FAKE_NOTIFICATION_SERVER,
                                  log_.string()};
    args.insert(args.end(), options.begin(), options.end());
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(fds[0], 0);
      ::close(fds[0]);
      ::close(fds[1]);
      std::vector<char*> argv;
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    ::close(fds[0]);
    input_ = fds[1];
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!fs::exists(ready_path())) {
      if (std::chrono::steady_clock::now() > deadline) throw std::runtime_error("no fake server");
      std::this_thread::sleep_for(20ms);
    }
  }
  ~FakeServer() {
    ::close(input_);  // the server ends at end of input
    for (int i = 0; i < 100; ++i) {
      if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
        cleanup();
        return;
      }
      std::this_thread::sleep_for(20ms);
    }
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    cleanup();
  }

  void send(const std::string& line) {
    const std::string text = line + "\n";
    ASSERT_EQ(::write(input_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  }

  // Waits until the server has handled `count` lines of input.
  void wait_sent(std::size_t count) const {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    for (;;) {
      std::ifstream in(log_.string() + ".sent");
      std::size_t lines = 0;
      for (std::string line; std::getline(in, line);) ++lines;
      if (lines >= count) return;
      if (std::chrono::steady_clock::now() > deadline) throw std::runtime_error("not sent");
      std::this_thread::sleep_for(20ms);
    }
  }

  // The Notify calls received so far.
  std::vector<Json> posted() const {
    std::vector<Json> calls;
    std::ifstream in(log_);
    for (std::string line; std::getline(in, line);) calls.push_back(Json::parse(line));
    return calls;
  }

 private:
  fs::path ready_path() const { return fs::path(log_.string() + ".ready"); }
  void cleanup() {
    fs::remove(log_);
    fs::remove(ready_path());
    fs::remove(log_.string() + ".sent");
  }
  static inline int counter_ = 0;
  fs::path log_;
  pid_t pid_ = -1;
  int input_ = -1;
};

// The notifier with its callbacks feeding a click queue and a list of closed ids.
class DbusNotifierTest : public ::testing::Test {
 protected:
  std::shared_ptr<push::Notifier> make(std::chrono::milliseconds post_timeout = 5s) {
    DbusNotifierSettings settings;
    settings.post_timeout = post_timeout;
    settings.app_icon = "file:///home/u/.local/share/icons/hicolor/256x256/apps/tavelo-desktop.png";
    push::NotifierCallbacks callbacks;
    settings.on_activation_token = [this](std::string token) {
      std::lock_guard lock(mutex);
      order.push_back("token " + token);
    };
    callbacks.on_click = [this](const Json& info) {
      {
        std::lock_guard lock(mutex);
        order.push_back("click");
      }
      clicks.push_click(info);
    };
    callbacks.on_dismiss = [this](const std::string& id) {
      std::lock_guard lock(mutex);
      closed.push_back(id);
      changed.notify_all();
    };
    return make_dbus_notifier(settings, callbacks);
  }

  bool wait_closed(const std::string& id) {
    std::unique_lock lock(mutex);
    return changed.wait_for(
        lock, 10s, [&] { return std::find(closed.begin(), closed.end(), id) != closed.end(); });
  }

  static push::NotificationRequest request(std::string id, std::string body = "Text") {
    return push::NotificationRequest{
        std::move(id), "Titel", std::move(body),
        Json{{"deepLink", "tavelo://workspace/w/notifications"}, {"taveloWorkspaceLocal", true}}};
  }

  push::ClickQueue clicks;
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::string> closed;
  std::vector<std::string> order;  // activation tokens and clicks, as they came
};

TEST_F(DbusNotifierTest, AClickQueuesOneEventWhileDismissalsAndForeignSignalsQueueNone) {
  FakeServer server;
  auto notifier = make();
  ASSERT_TRUE(notifier->post(request("n1", "a <b> & c")).ok());
  ASSERT_TRUE(notifier->post(request("n2")).ok());
  ASSERT_TRUE(notifier->post(request("n3")).ok());
  const auto posted = server.posted();
  ASSERT_EQ(posted.size(), 3u);
  EXPECT_EQ(posted[0]["body"], "a <b> & c");  // no markup support: the text goes as it is
  EXPECT_EQ(posted[0]["actions"], Json::parse(R"(["default","Öffnen"])"));
  // The hint names the entry the program writes, tavelo-desktop.desktop.
  EXPECT_EQ(posted[0]["hints"]["desktop-entry"], "tavelo-desktop");
  EXPECT_EQ(posted[0]["icon"],
            "file:///home/u/.local/share/icons/hicolor/256x256/apps/tavelo-desktop.png");

  server.send("click 1");
  ASSERT_TRUE(wait_closed("n1"));
  server.send("dismiss 2");
  ASSERT_TRUE(wait_closed("n2"));
  // Another peer's click, broadcast and then addressed to us: only the second gets past the
  // bus, and our own sender check stops it.
  ASSERT_TRUE(notifier->post(request("n4")).ok());
  server.send("spoof 3");
  ASSERT_TRUE(wait_closed("n3"));
  server.send("unicast 4");
  ASSERT_TRUE(wait_closed("n4"));

  const auto events = clicks.take();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0], Json::parse(R"({"activation":"clicked",
      "deepLink":"tavelo://workspace/w/notifications","taveloWorkspaceLocal":true})"));
}

// A daemon on Wayland sends the token with which the window may take the focus just before the
// click: it reaches the shell before the click does; a click without one brings none.
TEST_F(DbusNotifierTest, TheDaemonsActivationTokenArrivesJustBeforeItsClick) {
  FakeServer server;
  auto notifier = make();
  ASSERT_TRUE(notifier->post(request("n1")).ok());
  ASSERT_TRUE(notifier->post(request("n2")).ok());
  server.send("tokenclick 1");
  ASSERT_TRUE(wait_closed("n1"));
  server.send("click 2");
  ASSERT_TRUE(wait_closed("n2"));
  std::lock_guard lock(mutex);
  EXPECT_EQ(order, (std::vector<std::string>{"token token-1", "click", "click"}));
}

// A token no compositor would issue (over Wayland's message, or not printable ASCII) would
// break the window's Wayland connection: it is dropped, and the click still comes.
TEST_F(DbusNotifierTest, AnUnusableActivationTokenIsDroppedAndItsClickStillComes) {
  FakeServer server;
  auto notifier = make();
  ASSERT_TRUE(notifier->post(request("n1")).ok());
  ASSERT_TRUE(notifier->post(request("n2")).ok());
  server.send("tokenclick 1 " + std::string(5000, 'x'));
  ASSERT_TRUE(wait_closed("n1"));
  server.send("tokenclick 2 token\\x01two");
  ASSERT_TRUE(wait_closed("n2"));
  std::lock_guard lock(mutex);
  EXPECT_EQ(order, (std::vector<std::string>{"click", "click"}));
}

TEST_F(DbusNotifierTest, ASecondPostWithTheSameIdReplacesAndMarkupIsEscaped) {
  FakeServer server({"--markup"});
  auto notifier = make();
  ASSERT_TRUE(notifier->post(request("same", "<i>x</i> & y")).ok());
  ASSERT_TRUE(notifier->post(request("same")).ok());
  ASSERT_TRUE(notifier->post(request("other")).ok());
  const auto posted = server.posted();
  ASSERT_EQ(posted.size(), 3u);
  EXPECT_EQ(posted[0]["body"], "&lt;i&gt;x&lt;/i&gt; &amp; y");
  EXPECT_EQ(posted[0]["replaces"], 0);
  EXPECT_EQ(posted[1]["replaces"], posted[0]["id"]);
  EXPECT_EQ(posted[2]["replaces"], 0);
}

TEST_F(DbusNotifierTest, AWithdrawnNotificationIsClosedAtTheServiceWithoutADismissal) {
  FakeServer server;
  auto notifier = make();
  ASSERT_TRUE(notifier->post(request("kept")).ok());
  ASSERT_TRUE(notifier->post(request("gone")).ok());
  notifier->withdraw("gone");
  notifier->withdraw("gone");   // once only: it is no longer shown
  notifier->withdraw("never");  // nothing of ours
  const auto calls = server.posted();
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[2], Json({{"close", calls[1]["id"]}}));
  // The server's closing signal tells nobody: the caller closed it. The one after it does.
  server.send("dismiss " + calls[0]["id"].dump());
  ASSERT_TRUE(wait_closed("kept"));
  std::lock_guard lock(mutex);
  EXPECT_EQ(closed, std::vector<std::string>{"kept"});
}

TEST_F(DbusNotifierTest, ARestartedServerStartsWithNoneOfTheEarlierIds) {
  auto notifier = make();
  {
    FakeServer first;
    ASSERT_TRUE(notifier->post(request("n1")).ok());
    ASSERT_EQ(first.posted().at(0)["id"], 1);
  }
  // The next server's id 1 belongs to another program: its click is not ours, and our next
  // post of "n1" replaces nothing of it.
  FakeServer second;
  second.send("click 1");
  second.wait_sent(1);
  ASSERT_TRUE(notifier->post(request("n1")).ok());
  ASSERT_TRUE(notifier->post(request("n2")).ok());
  const auto posted = second.posted();
  ASSERT_EQ(posted.size(), 2u);
  EXPECT_EQ(posted[0]["replaces"], 0);
  second.send("click " + posted[1]["id"].dump());
  ASSERT_TRUE(wait_closed("n2"));
  const auto events = clicks.take();
  ASSERT_EQ(events.size(), 1u);
  {
    std::lock_guard lock(mutex);
    EXPECT_EQ(closed, std::vector<std::string>{"n2"});
  }
}

TEST_F(DbusNotifierTest, ABusThatNeverAnswersGivesTheTimeOut) {
  // A socket that accepts and then says nothing, named as the session bus.
  const auto dir = fs::temp_directory_path() / ("silent-bus-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const auto path = (dir / "bus").string();
  const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(listener, 4), 0);
  const char* real = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  const std::string saved = real ? real : "";
  ::setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + path).c_str(), 1);
  // Without a bound on the set-up both calls would wait for good.
  auto notifier = make(500ms);
  auto posted = notifier->post(request("n"));
  EXPECT_EQ(notifier->status(300ms), push::ServiceStatus::unreadable);
  ::setenv("DBUS_SESSION_BUS_ADDRESS", saved.c_str(), 1);
  ::close(listener);
  fs::remove_all(dir);
  ASSERT_FALSE(posted.ok());
  EXPECT_EQ(posted.error(), "System notification timed out.");
}

TEST_F(DbusNotifierTest, ASlowServerGivesTheTimeOut) {
  FakeServer server({"--delay-ms", "3000"});
  auto notifier = make(300ms);
  auto posted = notifier->post(request("slow"));
  ASSERT_FALSE(posted.ok());
  EXPECT_EQ(posted.error(), "System notification timed out.");
}

TEST_F(DbusNotifierTest, StatusTellsAnAnsweringServiceFromAMissingOne) {
  auto notifier = make();
  EXPECT_EQ(notifier->status(5s), push::ServiceStatus::absent);
  auto refused = notifier->post(request("n"));
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "System notification could not be delivered.");
  {
    FakeServer server;
    EXPECT_EQ(notifier->status(5s), push::ServiceStatus::available);
  }
}

}  // namespace
}  // namespace tavelo::platform
