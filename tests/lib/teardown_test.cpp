// The program's end: the state objects, built on a runtime as start-up builds them, go in the
// order `run()` uses, with a transfer still under way. Run under AddressSanitizer, an engine
// that outlived its io_context shows up as a use after free.
#include "lib/teardown.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <future>

#include "automation/grant_lifecycle.h"
#include "lib/dispatcher.h"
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
                            http::ClientFactory(runtime->executor()),
                            {}});
  states->documents.services = std::make_shared<const documents::DocumentsServices>(
      documents::DocumentsServices{os::KeychainAccess(keychain, runtime->blocking_executor()),
                                   http::ClientFactory(runtime->executor()),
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

}  // namespace
}  // namespace tavelo
