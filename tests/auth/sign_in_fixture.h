#pragma once

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "auth/form_encoding.h"
#include "automation/automation_revoke.h"
#include "session_fixture.h"
#include "support/fake_app.h"
#include "url/url.h"

namespace tavelo::auth::testing {

// A session plus the automation and workspace state that sign-in and logout clear.
class SignInTest : public SessionTest {
 public:
  SignInTest() {
    automation.services = std::make_shared<automation::AutomationServices>(
        automation::AutomationServices{keychain, runtime.blocking_executor()});
  }

  SignInScope scope() { return SignInScope{automation, workspaces}; }

  // What an ended session must not leave behind: a grant on "w1" with its shutdown signal, a
  // lease of "w1" and "w1" selected.
  void hold_grant_lease_and_selection(async::WatchSender<bool> shutdown) {
    run([](SignInTest* self, async::WatchSender<bool>* sender) -> async::Task<void> {
      // Named guards: g++ 12 breaks temporaries built inside a co_await expression.
      auto grant = co_await self->automation.grant.lock();
      grant->emplace(automation::Grant{"g1", "w1", "m1", {}, {}, std::move(*sender), 0});
      grant.unlock();
      auto leases = co_await self->workspaces.leases->lock();
      (*leases)["w1"] = workspaces::WorkspaceLease();
      leases.unlock();
      auto selected = co_await self->workspaces.selected_workspace->lock();
      *selected = "w1";
    }(this, &shutdown));
  }

  // The authorize URL once the sign-in has asked the browser to open it.
  std::string wait_for_authorize_url() {
    for (int i = 0; i < 2000; ++i) {
      auto urls = app.opened_urls_snapshot();
      if (!urls.empty()) return urls.back();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    throw std::runtime_error("the browser was never opened");
  }

  static std::string query_value(const std::string& authorize_url, std::string_view name) {
    auto parsed = url::parse(authorize_url);
    for (auto& [key, value] : form_decode(parsed->query.value_or(""))) {
      if (key == name) return value;
    }
    return {};
  }

  static std::uint16_t port_of(const std::string& redirect_uri) {
    return url::parse(redirect_uri)->port.value_or(0);
  }

  // Plays a client on the loopback port: sends the pieces with a pause between them, closes
  // its sending side when asked, and returns whatever comes back before the server closes.
  static std::string raw_request(std::uint16_t port, std::vector<std::string> pieces,
                                 bool half_close = false) {
    boost::asio::io_context io;
    boost::asio::ip::tcp::socket socket(io);
    socket.connect({boost::asio::ip::address_v4::loopback(), port});
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
      boost::asio::write(socket, boost::asio::buffer(pieces[i]));
    }
    if (half_close) socket.shutdown(boost::asio::ip::tcp::socket::shutdown_send);
    std::string reply;
    boost::system::error_code error;
    boost::asio::read(socket, boost::asio::dynamic_buffer(reply), error);
    return reply;
  }

  tavelo::testing::FakeApp app;
  automation::AutomationState automation;
  workspaces::WorkspaceLeaseState workspaces;
};

}  // namespace tavelo::auth::testing
