/*
 * Drives the running server over real loopback sockets and checks which connections get a reply,
 * which are closed without one, and when a grant and its listener go away. A test calls grant,
 * which installs its limits before enabling, and then sends frames from its own thread or through
 * held_request. Setting hold_calls parks a request inside the fake workspace, so that revocation,
 * replacement and the deadline can be tried while it runs. held_request connects to the port
 * member, so that has to be set first.
 */
#include "automation/server.h"

#include <gtest/gtest.h>

#include <thread>

#include "automation_fixture.h"

namespace tavelo::testing {
namespace {

using automation_protocol::Capability;
using namespace std::chrono_literals;

// The end of a rejected reply, from just after the request id. The text does not name the cause.
constexpr const char* kRejection =
    R"("ok":false,"data":null,"error":{"code":"requestRejected","message":"The command failed or is no longer authorized. Check the active workspace, grant, and resource permissions in Tavelo Desktop."}})";

class AutomationServer : public AutomationFixture {
 protected:
  void grant(automation::ServerLimits limits = short_limits()) {
    install(limits);
    auto granted = enable({Capability::workspaceRead});
    // A failed ASSERT leaves only this helper; the test body that called it goes on.
    ASSERT_TRUE(granted) << granted.error();
  }
  // Waits of 300 ms keep the timeout tests quick, while the 3 s deadline leaves a held request
  // time to be released.
  static automation::ServerLimits short_limits() {
    automation::ServerLimits limits;
    limits.header_timeout = 300ms;
    limits.body_timeout = 300ms;
    limits.connection_deadline = 3s;
    return limits;
  }
  void wait_until(const std::function<bool()>& done) {
    // Up to 400 pauses of 10 ms, so about 4 seconds plus the time that done itself takes.
    for (int i = 0; i < 400 && !done(); ++i) std::this_thread::sleep_for(10ms);
    ASSERT_TRUE(done());
  }
  // A request held open inside the workspace call, answered on a thread of its own.
  std::future<WireReply> held_request(const std::string& operation = "workspaceGet",
                                      const std::string& fields = {}) {
    // Built on the calling thread, so the token is fixed at the time of the call, even if a later
    // revoke removes the credential before the new thread runs.
    auto bytes = frame(envelope(operation, {}, "r1", fields));
    return std::async(std::launch::async, [this, bytes] {
      boost::asio::io_context io;
      boost::asio::ip::tcp::socket socket(io);
      socket.connect({boost::asio::ip::address_v4::loopback(), port});
      boost::asio::write(socket, boost::asio::buffer(bytes));
      return read_reply(socket);
    });
  }
  std::uint16_t port = 0;
};

TEST_F(AutomationServer, FramesAreReadOnlyWithinTheBodySizeLimit) {
  grant();
  std::string padded = envelope("grantGet");
  // Spaces after the JSON are still valid, so the body can be brought to exactly 32768 bytes
  // without changing its meaning.
  padded.append(32'768 - padded.size(), ' ');
  const auto oversized = frame(padded + " ");
  struct Case {
    std::string name, bytes;
    bool replied;
  };
  // Only the four header bytes of the oversized frame are sent, announcing 32769. The HTTP text is
  // read as a header too: "GET " is 47 45 54 20, a length of 1195725856, far above the limit.
  const std::vector<Case> cases{
      {"empty frame", std::string(4, '\0'), false},
      {"32768 bytes", frame(padded), true},
      {"32769 bytes", oversized.substr(0, 4), false},
      {"HTTP request line", "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(!exchange(c.bytes).closed_without_reply, c.replied) << c.name;
  }
}

TEST_F(AutomationServer, SilentClientsAreClosedAfterTheHeaderAndBodyTimeouts) {
  grant();
  auto silent = connect();
  EXPECT_TRUE(read_reply(silent).closed_without_reply);
  // The header announces two bytes that never come, so this connection gets past the header wait
  // and ends at the body wait.
  auto header_only = connect();
  boost::asio::write(header_only, boost::asio::buffer(frame("{}").substr(0, 4)));
  EXPECT_TRUE(read_reply(header_only).closed_without_reply);
}

TEST_F(AutomationServer, MalformedOrWrongTokenEnvelopesAreClosedWithoutReply) {
  grant();
  const auto good = envelope("grantGet");
  std::string token = credential()->at("token").get<std::string>();
  // Only the last digit differs, and the choice between a and b makes sure that it does, so a
  // comparison that stopped early would let this token pass.
  std::string last_changed = token;
  last_changed.back() = last_changed.back() == 'a' ? 'b' : 'a';
  // The fourth body has token twice, first wrong and then right, so a reader that kept just the
  // last value would accept it. The last one has the right token and fails on its operation name
  // alone.
  const std::vector<std::string> bodies{
      envelope("grantGet", last_changed),
      envelope("grantGet", token.substr(0, 63)),
      good.substr(0, good.size() - 1) + R"(,"extra":1})",
      R"({"token":"x",)" + good.substr(1),
      good + "x",
      envelope("noSuchOperation"),
  };
  for (const auto& body : bodies) {
    EXPECT_TRUE(exchange(frame(body)).closed_without_reply) << body;
  }
  // Trailing whitespace is allowed, unlike the x above. The reply also shows that the refused
  // connections did not stop the server.
  EXPECT_FALSE(exchange(frame(good + " \n")).closed_without_reply);
}

TEST_F(AutomationServer, AnswersWithSortedDataOrTheOneFixedRejection) {
  grant();
  // workspaceGet relays the bootstrap; its objects come out in ascending key order.
  workspace->bootstrap =
      Json::parse(R"({"zeta":{"b":1,"a":2},"currentMembership":{"membershipId":"m_1"}})");
  auto ok = exchange(frame(envelope("workspaceGet", {}, "req-7")));
  ASSERT_FALSE(ok.closed_without_reply);
  EXPECT_EQ(
      ok.body,
      R"({"version":1,"requestId":"req-7","ok":true,"data":{"currentMembership":{"membershipId":"m_1"},"zeta":{"a":2,"b":1}},"error":null})");

  workspace->selected = "ws_other";
  auto rejected = exchange(frame(envelope("workspaceGet", {}, "req-8")));
  EXPECT_EQ(rejected.body, std::string(R"({"version":1,"requestId":"req-8",)") + kRejection);
}

TEST_F(AutomationServer, ResponsesAboveTheSizeLimitAreNotSent) {
  const auto body_with = [](std::size_t pad) {
    Json data = Json::parse(R"({"currentMembership":{"membershipId":"m_1"}})");
    data["pad"] = std::string(pad, 'x');
    return data;
  };
  workspace->bootstrap = body_with(100);
  // Put together by hand to get the full length of the reply, envelope included, since that is
  // what the limit applies to.
  const std::string exact = R"({"version":1,"requestId":"r1","ok":true,"data":)" +
                            body_with(100).dump() + R"(,"error":null})";
  auto limits = short_limits();
  limits.max_response_body = exact.size();
  grant(limits);
  EXPECT_EQ(exchange(frame(envelope("workspaceGet"))).body, exact);
  // One more padding character makes the reply one byte longer than max_response_body.
  workspace->bootstrap = body_with(101);
  EXPECT_TRUE(exchange(frame(envelope("workspaceGet"))).closed_without_reply);
}

TEST_F(AutomationServer, NinthConnectionIsClosedWhileEightAreServed) {
  grant();
  port = credential()->at("port").get<std::uint16_t>();
  workspace->hold_calls = true;
  std::vector<std::future<WireReply>> running;
  for (int i = 0; i < 8; ++i) running.push_back(held_request());
  // Only when all eight calls have reached the workspace are the eight places surely taken; a
  // ninth connection made earlier could still get one. short_limits leaves the connection count at
  // its default.
  wait_until([&] { return workspace->held >= 8; });
  EXPECT_TRUE(exchange(frame(envelope("grantGet"))).closed_without_reply);
  workspace->hold_calls = false;
  for (auto& reply : running) EXPECT_FALSE(reply.get().closed_without_reply);
  // Permits go back as each connection ends, just after its reply.
  wait_until([&] { return !exchange(frame(envelope("grantGet"))).closed_without_reply; });
}

TEST_F(AutomationServer, RevokeWaitsForARunningRequestAndLaterRequestsAreRejected) {
  grant();
  port = credential()->at("port").get<std::uint16_t>();
  workspace->hold_calls = true;
  auto running = held_request();
  // Without this wait, revoke could finish before the request had started, and there would be
  // nothing to wait for.
  wait_until([&] { return workspace->held >= 1; });

  auto revoking = std::async(std::launch::async, [this] { return revoke(); });
  // The grant stops counting as enabled at once, before revoke has finished waiting for the
  // running request.
  wait_until([&] { return !status().enabled; });
  // The token for this request comes from the keychain, where it stays for as long as revoke is
  // waiting.
  auto late = held_request("grantGet");
  EXPECT_EQ(revoking.wait_for(100ms), std::future_status::timeout);
  EXPECT_TRUE(credential());

  workspace->hold_calls = false;
  EXPECT_TRUE(revoking.get());
  EXPECT_FALSE(credential());
  // The workspace call itself succeeded, but the grant was gone by the time it ended, so its data
  // is withheld.
  EXPECT_NE(running.get().body.find("requestRejected"), std::string::npos);
  const auto late_reply = late.get();
  // Which of the two happens depends on how far the server had shut down when the late connection
  // came in.
  EXPECT_TRUE(late_reply.closed_without_reply ||
              late_reply.body.find("requestRejected") != std::string::npos);
}

TEST_F(AutomationServer, RequestCutByTheDeadlineReleasesTheGate) {
  auto limits = short_limits();
  limits.connection_deadline = 400ms;
  grant(limits);
  port = credential()->at("port").get<std::uint16_t>();
  workspace->hold_calls = true;
  auto running = held_request();
  // hold_calls is still true, so nothing but the 400 ms deadline can end this request.
  EXPECT_TRUE(running.get().closed_without_reply);
  // Revoke waits for running requests, so it would hang here if the request that was cut off still
  // counted as one.
  EXPECT_TRUE(revoke());
  workspace->hold_calls = false;
}

TEST_F(AutomationServer, AReplyThatIsReadyOnlyAfterTheDeadlineIsNotSent) {
  auto limits = short_limits();
  limits.connection_deadline = 300ms;
  grant(limits);
  port = credential()->at("port").get<std::uint16_t>();
  // The path of this call does not end in /bootstrap, so busy_for applies to it; workspaceGet
  // would skip the delay.
  const auto channel_get = [this] { return held_request("channelGet", R"("channelId":"ch_1")"); };
  // First without a delay, to show that the operation normally answers within the 300 ms deadline.
  // The silence below is then due to the delay.
  EXPECT_FALSE(channel_get().get().closed_without_reply);
  // The dispatch ends with a value, but its task comes back only after the deadline has
  // passed, before the deadline's own cancellation could reach it.
  workspace->busy_for = 600ms;
  EXPECT_TRUE(channel_get().get().closed_without_reply);
  workspace->busy_for = 0ms;
}

TEST_F(AutomationServer, EnableReplacesAGrantAfterItsRunningRequestAndRetiresTheOldPort) {
  grant();
  // Copied, because enabling again overwrites the stored credential.
  const auto old = *credential();
  port = old.at("port").get<std::uint16_t>();
  workspace->hold_calls = true;
  auto running = held_request();
  wait_until([&] { return workspace->held >= 1; });

  auto replacing =
      std::async(std::launch::async, [this] { return enable({Capability::workspaceRead}); });
  // Replacing has to wait for the held request, just as revoking does.
  EXPECT_EQ(replacing.wait_for(150ms), std::future_status::timeout);
  workspace->hold_calls = false;
  ASSERT_TRUE(replacing.get());
  running.get();

  const auto fresh = *credential();
  EXPECT_NE(fresh.at("token"), old.at("token"));
  EXPECT_NE(fresh.at("port"), old.at("port"));
  EXPECT_FALSE(exchange(frame(envelope("grantGet"))).closed_without_reply);
  // The connection goes to the new port, so the old token is what gets it closed.
  EXPECT_TRUE(exchange(frame(envelope("grantGet", old.at("token")))).closed_without_reply);
  // The old listener may close a little after enable returns, so the port is tried until it
  // refuses, which connect reports by throwing.
  wait_until([&] {
    try {
      connect(old.at("port").get<std::uint16_t>());
      return false;
    } catch (const boost::system::system_error&) {
      return true;
    }
  });
  EXPECT_TRUE(status().enabled);
}

TEST_F(AutomationServer, ExpiryWithNoClientRemovesGrantCredentialAndListener) {
  // The shortest grant that enable accepts lasts a minute, so this test puts together a grant,
  // listener and server by hand with an expiry 300 ms away.
  install(short_limits());
  // The content does not matter; the entry is there so that its removal can be seen.
  keychain->set(automation::kCredentialKeychainService, automation::kCredentialKeychainAccount,
                "{}");
  auto& state = app.states().automation;
  boost::asio::ip::tcp::acceptor listener(runtime.executor(),
                                          {boost::asio::ip::address_v4::loopback(), 0});
  // Port 0 lets the system choose, so the real number is read here, before the listener is moved
  // into the server.
  const auto listening_port = listener.local_endpoint().port();
  auto [sender, receiver] = async::make_watch(false);
  const auto expiry = automation::BootClock::now() + 300ms;
  run_task(runtime,
           [](automation::AutomationState& s, async::WatchSender<bool> shutdown,
              automation::BootClock::time_point at) -> async::Task<void> {
             auto slot = co_await s.grant.lock();
             *slot = automation::Grant{
                 "g1", "ws_1", "m_1", {Capability::workspaceRead}, at, std::move(shutdown), 1};
           }(state, std::move(sender), expiry));
  // The grant must be in its slot before the server starts. The two share the id g1 and the
  // expiry, and the grant holds the sending end of the shutdown signal that the server receives.
  automation::start_server(
      automation::ServerStart{std::move(listener), &app, "t", "g1", expiry, std::move(receiver)});
  wait_until([&] { return !credential(); });
  wait_until([&] {
    try {
      connect(listening_port);
      return false;
    } catch (const boost::system::system_error&) {
      return true;
    }
  });
  EXPECT_FALSE(status().enabled);
  // The slot is read directly as well, to show that the grant was taken out and not just reported
  // as disabled.
  auto slot = run_task(runtime, [](automation::AutomationState& s) -> async::Task<bool> {
    auto locked = co_await s.grant.lock();
    co_return locked->has_value();
  }(state));
  EXPECT_FALSE(slot);
}

}  // namespace
}  // namespace tavelo::testing
