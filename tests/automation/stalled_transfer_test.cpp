#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "automation/automation_revoke.h"
#include "automation_fixture.h"
#include "http/client_kinds.h"
#include "os/keychain.h"
#include "support/https_fixture.h"

namespace tavelo::testing {
namespace {

using automation_protocol::Capability;
using namespace std::chrono_literals;

async::Task<Result<http::Response>> get(http::ClientFactory clients, std::string path) {
  auto options = http::json_api_client();
  options.timeout = std::chrono::hours(1);  // a stalled answer ends only when cancelled
  auto client = clients.make(options);
  if (!client) co_return client.failure();
  http::Request request;
  request.url = "https://api.tavelo.app" + path;
  co_return co_await client->send(std::move(request));
}

async::Task<void> stalled_get(http::ClientFactory clients) {
  (void)co_await get(std::move(clients), "/stall");
}

// The workspace session over real HTTP, to the local fixture.
class HttpWorkspace final : public automation::WorkspaceGateway {
 public:
  explicit HttpWorkspace(http::ClientFactory clients) : clients_(std::move(clients)) {}

  async::Task<Result<Json>> request(AppStates&, std::string, std::string, std::string path,
                                    Json) override {
    auto response = co_await get(clients_, std::move(path));
    if (!response) co_return response.failure();
    co_return Json::parse(response->body);
  }
  async::Task<Result<Json>> read_chunk(AppStates&, automation::ChunkRead) override {
    co_return fail("no chunks here");
  }

 private:
  http::ClientFactory clients_;
};

class StalledTransfers : public AutomationFixture {
 protected:
  // One task worker, as the program runs: a stalled transfer must hold up no thread.
  StalledTransfers() : AutomationFixture({.worker_threads = 1}) {}
  // The HTTP services hold the runtime's executor: give them back before the fixture's
  // runtime goes, as the program drops its states before its runtime.
  ~StalledTransfers() override { install(automation::ServerLimits{}); }

  HttpsFixture https;
  http::ClientFactory clients{runtime.executor(), https.transport()};
};

TEST_F(StalledTransfers, KeychainAndOtherRequestsStillAnswerAndTheAutomationDeadlineStillCuts) {
  constexpr const char* kBootstrap = "/api/workspaces/v1/ws_1/bootstrap";
  std::atomic<bool> stall_bootstrap{false};
  const std::string bootstrap = workspace->bootstrap.dump();
  https.route("GET", kBootstrap, [&stall_bootstrap, bootstrap](const FixtureRequest&) {
    if (stall_bootstrap) return FixtureResponse{200, {}, "", true};
    return FixtureResponse::json(200, bootstrap);
  });
  https.route("GET", "/stall", FixtureResponse{200, {}, "", true});
  https.route("GET", "/quick", FixtureResponse{200, {}, "quick", false});

  automation::ServerLimits limits;
  limits.connection_deadline = 500ms;
  app.states().automation.services =
      std::make_shared<const automation::AutomationServices>(automation::AutomationServices{
          keychain, runtime.blocking_executor(), std::make_shared<HttpWorkspace>(clients), limits});
  auto granted = enable({Capability::workspaceRead});
  ASSERT_TRUE(granted) << granted.error();

  // More stalled transfers than the runtime has threads of either kind.
  for (int i = 0; i < 8; ++i) runtime.spawn(stalled_get(clients));
  for (int i = 0; i < 500 && https.count("GET", "/stall") < 8; ++i) {
    std::this_thread::sleep_for(10ms);
  }
  ASSERT_EQ(https.count("GET", "/stall"), 8u);

  keychain->set("tavelo-test", "account", "stored");
  const os::KeychainAccess keychain_access(keychain, runtime.blocking_executor());
  auto read = run_task(runtime, keychain_access.read("tavelo-test", "account"), 5s);
  ASSERT_TRUE(read.ok()) << read.error();
  EXPECT_EQ(*read, "stored");

  auto ninth = run_task(runtime, get(clients, "/quick"), 5s);
  ASSERT_TRUE(ninth.ok()) << ninth.error();
  EXPECT_EQ(ninth->body, "quick");

  // An automation request whose workspace call stalls too is cut at its deadline, which
  // releases the operation gate for the revoke.
  stall_bootstrap = true;
  EXPECT_TRUE(exchange(frame(envelope("workspaceGet"))).closed_without_reply);
  EXPECT_EQ(https.count("GET", kBootstrap), 2u);
  auto revoked =
      run_task(runtime, automation::tavelo_automation_revoke(app.states().automation), 5s);
  EXPECT_TRUE(revoked.ok()) << revoked.error();
  EXPECT_FALSE(credential());
}

}  // namespace
}  // namespace tavelo::testing
