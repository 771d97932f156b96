// The program's end: the state objects, built on a runtime as start-up builds them, go in the
// order `run()` uses, with a transfer or a blocking call still under way. Run under
// AddressSanitizer, an engine that outlived its io_context or a reply into a freed shell shows
// up as a use after free.
#include "lib/teardown.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "automation/grant_lifecycle.h"
#include "http/proxy_resolver.h"
#include "lib/dispatcher.h"
#include "support/fake_app.h"
#include "support/fake_notifier.h"
#include "support/memory_keychain.h"

namespace tavelo {
namespace {

// A loopback port that takes connections and never answers them.
class SilentListener {
 public:
  SilentListener() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&address), size), 0);
    EXPECT_EQ(::listen(fd_, 4), 0);
    EXPECT_EQ(::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size), 0);
    port_ = ntohs(address.sin_port);
  }
  ~SilentListener() { ::close(fd_); }
  int port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

// The product's proxy lookup, with this build's lookup program in an environment that names no
// proxy.
std::shared_ptr<http::ProxyLookup> build_proxy_lookup() {
  return std::make_shared<http::SystemProxy>(
      http::SystemProxyOptions{TAVELO_PROXY_LOOKUP_PROGRAM, {}});
}

async::Task<void> send_and_wait(http::ClientFactory factory, std::string url,
                                std::shared_ptr<std::promise<void>> started) {
  auto client = factory.make(http::ClientOptions{std::chrono::seconds(60), "teardown-test"});
  if (!client) co_return;
  http::Request request;
  request.url = std::move(url);
  started->set_value();
  (void)co_await client->send(std::move(request));
}

TEST(Teardown, StateObjectsWithTransfersUnderWayGoBeforeTheirRuntime) {
  SilentListener silent;
  auto runtime = std::make_unique<async::Runtime>();
  auto states = std::make_unique<AppStates>();
  auto keychain = std::make_shared<testing::MemoryKeychain>();
  // Only the state objects hold an engine: the test keeps no factory of its own.
  states->auth.services = std::make_shared<const auth::SessionServices>(
      auth::SessionServices{os::KeychainAccess(keychain, runtime->blocking_executor()),
                            http::ClientFactory(runtime->executor(), build_proxy_lookup()),
                            {}});
  states->documents.services = std::make_shared<const documents::DocumentsServices>(
      documents::DocumentsServices{os::KeychainAccess(keychain, runtime->blocking_executor()),
                                   http::ClientFactory(runtime->executor(), build_proxy_lookup()),
                                   {}});
  states->automation.services = std::make_shared<const automation::AutomationServices>(
      automation::AutomationServices{keychain, runtime->blocking_executor()});
  runtime->spawn([](automation::AutomationState& automation) -> async::Task<void> {
    (void)co_await automation::remove_leftover_credential(automation);
  }(states->automation));
  states->uploads.runtime = runtime.get();
  states->push.notifier = std::make_shared<const push::NotifierAccess>(
      std::make_shared<testing::FakeNotifier>(states->push.clicks), runtime->blocking_executor());
  auto dispatcher = std::make_unique<Dispatcher>(*states, *runtime);

  auto started = std::make_shared<std::promise<void>>();
  auto sending = started->get_future();
  runtime->spawn(send_and_wait(states->auth.services->http,
                               "https://127.0.0.1:" + std::to_string(silent.port()) + "/",
                               started));
  sending.wait();

  bool released = false;
  tear_down(std::move(runtime), std::move(states), [&] {
    dispatcher.reset();
    released = true;
  });
  EXPECT_TRUE(released);
}

// A keychain whose first call blocks, as one does while its unlock prompt is open, until the
// prompt's time has passed or `answer` is set.
class PromptingKeychain final : public os::Keychain {
 public:
  explicit PromptingKeychain(std::chrono::milliseconds prompt) : prompt_(prompt) {}

  Result<void> open(std::string_view service, std::string_view account) override {
    prompt();
    return entries_.open(service, account);
  }
  Result<std::optional<std::string>> read(std::string_view service,
                                          std::string_view account) override {
    prompt();
    return entries_.read(service, account);
  }
  Result<void> write(std::string_view service, std::string_view account,
                     std::string_view password) override {
    prompt();
    return entries_.write(service, account, password);
  }
  Result<bool> remove(std::string_view service, std::string_view account) override {
    prompt();
    return entries_.remove(service, account);
  }

  std::promise<void> prompting;
  std::promise<void> answer;

 private:
  void prompt() {
    if (prompted_.exchange(true)) return;
    prompting.set_value();
    (void)answered_.wait_for(prompt_);
  }

  std::chrono::milliseconds prompt_;
  std::shared_future<void> answered_ = answer.get_future().share();
  std::atomic<bool> prompted_{false};
  testing::MemoryKeychain entries_;
};

// Stands in for the shell, which the reply sink reaches and `release` deletes.
struct ReplyingShell {
  std::mutex mutex;
  std::vector<IpcReply> replies;
};

TEST(Teardown, ACommandInsideBlockingWorkAtQuitIsAnsweredWhileItsShellExists) {
  using namespace std::chrono_literals;
  auto runtime = std::make_unique<async::Runtime>();
  auto states = std::make_unique<AppStates>();
  // The call blocks well past the grace the runtime gives its tasks.
  constexpr auto grace = 100ms;
  auto keychain = std::make_shared<PromptingKeychain>(grace * 8);
  auto prompting = keychain->prompting.get_future();
  states->auth.services = std::make_shared<const auth::SessionServices>(
      auth::SessionServices{os::KeychainAccess(keychain, runtime->blocking_executor()),
                            http::ClientFactory(runtime->executor(), build_proxy_lookup()),
                            {}});
  auto dispatcher = std::make_unique<Dispatcher>(*states, *runtime);
  auto* shell = new ReplyingShell;
  std::atomic<bool> shell_gone{false};
  std::atomic<int> late_replies{0};

  // The page asks for the session at start while the keyring's prompt is open.
  testing::FakeApp app;
  IpcRequest request{"auth_status", Json::object(), &app, ReplyChannel([&, shell](IpcReply reply) {
                       if (shell_gone) {
                         ++late_replies;
                         return;
                       }
                       std::lock_guard lock(shell->mutex);
                       shell->replies.push_back(std::move(reply));
                     })};
  ASSERT_TRUE(dispatcher->dispatch_command(request));
  prompting.wait();

  tear_down(
      std::move(runtime), std::move(states),
      [&] {
        dispatcher.reset();
        shell_gone = true;
        EXPECT_EQ(shell->replies.size(), 1u) << "the command had no answer when its shell went";
        delete shell;
      },
      grace);
  EXPECT_EQ(late_replies, 0);
}

TEST(Teardown, AQuitWhileAnUnlockPromptStaysOpenEndsByItselfAndStillReleasesTheShell) {
  using namespace std::chrono_literals;
  auto runtime = std::make_unique<async::Runtime>();
  auto states = std::make_unique<AppStates>();
  auto keychain = std::make_shared<PromptingKeychain>(std::chrono::hours(1));
  auto prompting = keychain->prompting.get_future();
  states->auth.services = std::make_shared<const auth::SessionServices>(
      auth::SessionServices{os::KeychainAccess(keychain, runtime->blocking_executor()),
                            http::ClientFactory(runtime->executor(), build_proxy_lookup()),
                            {}});
  auto dispatcher = std::make_unique<Dispatcher>(*states, *runtime);
  testing::FakeApp app;
  IpcRequest request{"auth_status", Json::object(), &app, ReplyChannel([](IpcReply) {})};
  ASSERT_TRUE(dispatcher->dispatch_command(request));
  prompting.wait();

  // The shell (and with it the page's storage) goes although the prompt is never answered.
  std::atomic<bool> released{false};
  auto quit = std::async(std::launch::async, [&] {
    tear_down(
        std::move(runtime), std::move(states),
        [&] {
          dispatcher.reset();
          released = true;
        },
        100ms);
  });
  const bool ended = quit.wait_for(30s) == std::future_status::ready;
  keychain->answer.set_value();
  quit.wait();
  EXPECT_TRUE(ended) << "the quit waited for the unlock prompt";
  EXPECT_TRUE(released);
}

}  // namespace
}  // namespace tavelo
