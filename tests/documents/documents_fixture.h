/*
 * Puts the documents connector under a test's control by giving it an in-memory keychain, a local
 * HTTPS server and a clock that moves only on request. The constructor builds the services from
 * the members and stores them in state. A test then sets routes on fixture, runs connector
 * coroutines to completion through run, and reads the outcome from snapshot, the keychain or the
 * recorded requests.
 */
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "async/runtime.h"
#include "documents/connector_tokens.h"
#include "documents/documents_connector_state.h"
#include "support/fake_app.h"
#include "support/https_fixture.h"
#include "support/memory_keychain.h"
#include "support/run_task.h"

namespace tavelo::documents::testing {

inline constexpr const char* kHost = "documents.fenro.cloud";
inline constexpr const char* kService = "app.tavelo.desktop";
inline const std::string kAuth = "/api/tavelo-documents-connector/auth";
inline const std::string kDocs = "/api/tavelo-documents-connector/documents";
inline const char* kTokens = R"({"token":"access-2","refreshToken":"refresh-2"})";

// A connector wired to the in-memory keychain, the local HTTPS fixture and a clock the test
// moves by hand.
class ConnectorTest : public ::testing::Test {
 protected:
  ConnectorTest() {
    // The clock lambda shares ownership of the counter instead of capturing this. With elapsed at
    // 90 it returns start plus 90 seconds.
    auto seconds = elapsed;
    const auto start = Clock::now();
    state.services = std::make_shared<DocumentsServices>(DocumentsServices{
        os::KeychainAccess(keychain, runtime.blocking_executor()),
        http::ClientFactory(runtime.executor(), fixture.transport()), DocumentsSettings{},
        [seconds, start] { return start + std::chrono::seconds(seconds->load()); }});
  }

  template <class T>
  T run(async::Task<T> task) {
    return tavelo::testing::run_task(runtime, std::move(task));
  }

  void set_pending_link(std::optional<PendingLink> link) {
    // State and link are parameters, not captures, because a coroutine frame keeps its parameters
    // but not the captures of the lambda that created it.
    run([](DocumentsConnectorState& s, std::optional<PendingLink> l) -> async::Task<void> {
      auto locked = co_await s.state->lock();
      locked->pending_link = std::move(l);
    }(state, std::move(link)));
  }
  ConnectorState snapshot() {
    return run([](DocumentsConnectorState& s) -> async::Task<ConnectorState> {
      auto locked = co_await s.state->lock();
      co_return *locked;
    }(state));
  }

  void store_refresh_token(std::string token) {
    keychain->set(kService, kRefreshTokenAccount, std::move(token));
  }
  std::optional<std::string> stored_refresh_token() {
    return keychain->get(kService, kRefreshTokenAccount);
  }
  // Matches on the path alone, whatever the method, and keeps the order in which the fixture lists
  // its requests.
  std::vector<tavelo::testing::FixtureRequest> calls_to(const std::string& path) {
    std::vector<tavelo::testing::FixtureRequest> out;
    for (auto& r : fixture.requests()) {
      if (r.path == path) out.push_back(r);
    }
    return out;
  }

  tavelo::testing::HttpsFixture fixture{{kHost}};
  std::shared_ptr<tavelo::testing::MemoryKeychain> keychain =
      std::make_shared<tavelo::testing::MemoryKeychain>();
  std::shared_ptr<std::atomic<int>> elapsed = std::make_shared<std::atomic<int>>(0);
  async::Runtime runtime;
  // Declared last and so destroyed first, before the runtime and fixture its services were built
  // on.
  DocumentsConnectorState state;
};

}  // namespace tavelo::documents::testing
