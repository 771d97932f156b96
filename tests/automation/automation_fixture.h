/*
 * Runs an automation grant and its loopback server inside a test, with an in-memory keychain and a
 * fake workspace as their services. The constructor installs these in the app state; enabling then
 * leaves a port and token in the keychain, and envelope and connect take them from there to build
 * and send a length-prefixed frame. Dispatched requests that need the workspace end in
 * FakeWorkspace, whose atomics let the test thread hold or delay them. Without an explicit token
 * or port, envelope and connect therefore need a grant that is already enabled.
 */
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <chrono>
#include <cstdint>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "async/runtime.h"
#include "async/timeout.h"
#include "automation/automation_state.h"
#include "automation/enable.h"
#include "automation/grant_lifecycle.h"
#include "support/fake_app.h"
#include "support/memory_keychain.h"
#include "support/run_task.h"

namespace tavelo::testing {

// The workspace session as the automation server sees it: a selected workspace, a bootstrap
// reply, and calls that a test can hold open until it releases them.
class FakeWorkspace final : public automation::WorkspaceGateway {
 public:
  async::Task<Result<Json>> request(AppStates&, std::string workspace_id, std::string method,
                                    std::string path, Json) override {
    {
      // Requests run on runtime workers while the test thread reads the list. The lock ends with
      // this block, before any co_await, so a held call blocks neither calls_snapshot nor other
      // requests. Calls refused below are recorded too.
      std::lock_guard lock(mutex_);
      calls.push_back(method + " " + path);
    }
    if (workspace_id != selected) {
      co_return fail("Der Workspace ist nicht mehr aktiv. Bitte Workspace erneut auswählen.");
    }
    // held goes up once for each call that meets the hold and never comes down, so tests wait for
    // it to reach a number. Sleeping through co_await gives the worker back between the 5 ms
    // checks.
    if (hold_calls) {
      ++held;
      while (hold_calls) co_await async::sleep_for(std::chrono::milliseconds(5));
    }
    // Keeps its worker, and so its task's strand, busy without yielding.
    if (!path.ends_with("/bootstrap")) std::this_thread::sleep_for(busy_for.load());
    if (path.ends_with("/bootstrap")) co_return bootstrap;
    co_return Json::parse(R"({"b":1,"a":{"z":1,"y":2}})");
  }

  async::Task<Result<Json>> read_chunk(AppStates&, automation::ChunkRead read) override {
    Json out = Json::object();
    out["fileId"] = read.file_id;
    out["offset"] = read.offset;
    co_return out;
  }

  std::vector<std::string> calls_snapshot() {
    std::lock_guard lock(mutex_);
    return calls;
  }

  // This and bootstrap have no lock, so change them only while no request is running.
  std::string selected = "ws_1";
  Json bootstrap = Json::parse(
      R"({"currentMembership":{"membershipId":"m_1"},"capabilities":["members.invite"]})");
  std::atomic<bool> hold_calls{false};
  std::atomic<std::chrono::milliseconds> busy_for{std::chrono::milliseconds(0)};
  std::atomic<int> held{0};
  std::vector<std::string> calls;

 private:
  std::mutex mutex_;
};

// What the command-line client does: read the credential, connect, send one frame, read one.
struct WireReply {
  // Cleared only once the header and the whole body have arrived, so a reply that is cut short
  // counts as none.
  bool closed_without_reply = true;
  std::string body;
};

class AutomationFixture : public ::testing::Test {
 protected:
  explicit AutomationFixture(async::RuntimeOptions options = {}) : runtime(options) {
    install(automation::ServerLimits{});
  }
  // The grant goes first, so that its server task has stopped before the runtime does.
  ~AutomationFixture() override {
    // A test may leave keychain errors set, so a failed result is ignored here. An exception
    // leaving the destructor would end the whole test process and skip the shutdown below.
    try {
      (void)revoke();
    } catch (...) {
    }
    runtime.shutdown();
  }

  // Puts a whole new services object in place. A test that needs other limits calls this before
  // enable, so that the new server starts with them.
  void install(automation::ServerLimits limits) {
    app.states().automation.services = std::make_shared<const automation::AutomationServices>(
        automation::AutomationServices{keychain, runtime.blocking_executor(), workspace, limits});
  }

  Result<automation::GrantStatus> enable(std::vector<automation_protocol::Capability> caps,
                                         std::uint16_t minutes = 30,
                                         std::string workspace_id = "ws_1") {
    automation::GrantConfig config{std::move(workspace_id), std::move(caps), minutes};
    return run_task(runtime, automation::tavelo_automation_enable(app, std::move(config)));
  }
  automation::GrantStatus status() {
    return run_task(runtime, automation::tavelo_automation_status(app.states().automation));
  }
  Result<void> revoke() {
    return run_task(runtime, automation::tavelo_automation_revoke(app.states().automation));
  }

  // Empty when nothing is stored; stored text that is not JSON throws.
  std::optional<Json> credential() {
    auto text = keychain->get(automation::kCredentialKeychainService,
                              automation::kCredentialKeychainAccount);
    if (!text) return std::nullopt;
    return Json::parse(*text);
  }

  // `fields` are the operation's own, written out after its type.
  std::string envelope(const std::string& operation, std::string token = {},
                       const std::string& request_id = "r1", const std::string& fields = {}) {
    // An empty token stands for the stored one. The arguments go into the text unescaped, which
    // suits plain ids and ready-made JSON but not text containing quotes.
    if (token.empty()) token = credential()->at("token").get<std::string>();
    return R"({"token":")" + token + R"(","request":{"version":1,"requestId":")" + request_id +
           R"(","workspaceId":"ws_1","operation":{"type":")" + operation + '"' +
           (fields.empty() ? "" : "," + fields) + "}}}";
  }

  static std::string frame(const std::string& body) {
    // The length goes in front as four bytes, highest first: a body of 32768 bytes gets 00 00 80
    // 00.
    const auto n = static_cast<std::uint32_t>(body.size());
    std::string out{static_cast<char>(n >> 24), static_cast<char>(n >> 16),
                    static_cast<char>(n >> 8), static_cast<char>(n)};
    return out + body;
  }

  // Connects to the credential's port; throws when the port refuses.
  boost::asio::ip::tcp::socket connect(std::optional<std::uint16_t> port = std::nullopt) {
    // Only blocking calls are made on this socket, so client_io is never run, but it has to
    // outlive the socket.
    boost::asio::ip::tcp::socket socket(client_io);
    const auto p = port ? *port : credential()->at("port").get<std::uint16_t>();
    socket.connect({boost::asio::ip::address_v4::loopback(), p});
    return socket;
  }

  static WireReply read_reply(boost::asio::ip::tcp::socket& socket) {
    WireReply reply;
    unsigned char header[4];
    boost::system::error_code error;
    boost::asio::read(socket, boost::asio::buffer(header), error);
    if (error) return reply;
    // The header bytes are unsigned, so values above 0x7F do not spread a sign bit into the
    // length; 00 00 01 2C gives 300.
    const std::uint32_t n = (std::uint32_t{header[0]} << 24) | (std::uint32_t{header[1]} << 16) |
                            (std::uint32_t{header[2]} << 8) | header[3];
    reply.body.resize(n);
    boost::asio::read(socket, boost::asio::buffer(reply.body), error);
    if (error) return reply;
    reply.closed_without_reply = false;
    return reply;
  }

  WireReply exchange(const std::string& bytes) {
    auto socket = connect();
    boost::asio::write(socket, boost::asio::buffer(bytes));
    return read_reply(socket);
  }

  FakeApp app;
  std::shared_ptr<MemoryKeychain> keychain = std::make_shared<MemoryKeychain>();
  std::shared_ptr<FakeWorkspace> workspace = std::make_shared<FakeWorkspace>();
  boost::asio::io_context client_io;
  // Last, so that tasks still parked in it end before the app they point to.
  async::Runtime runtime;
};

}  // namespace tavelo::testing
