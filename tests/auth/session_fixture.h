/*
 * Wires a session to a local HTTPS server and an in-memory keychain, and lets plain synchronous
 * tests drive its coroutines. A test seeds the token slot and the keychain, routes replies on the
 * server, then calls run, which waits for the result, or start, which returns a future so that
 * several tasks can be under way. The slot helpers take the auth_state lock, so a task that holds
 * it must not wait on them.
 */
#pragma once

#include <boost/asio/use_future.hpp>
#include <future>
#include <memory>
#include <optional>

#include "async/runtime.h"
#include "auth/desktop_auth_state.h"
#include "auth/keyring.h"
#include "support/https_fixture.h"
#include "support/memory_keychain.h"
#include "support/run_task.h"

namespace tavelo::auth::testing {

inline const char* kTokenReply =
    R"({"accessToken":"access-2","refreshToken":"refresh-2","expiresInSeconds":3600,"session":{"user":"u1"}})";

// A session wired to the in-memory keychain and the local HTTPS fixture.
class SessionTest : public ::testing::Test {
 public:
  SessionTest() {
    state.services = std::make_shared<SessionServices>(
        SessionServices{os::KeychainAccess(keychain, runtime.blocking_executor()),
                        http::ClientFactory(runtime.executor(), fixture.transport()),
                        MobileApiSettings{}});
  }

  template <class T>
  T run(async::Task<T> task) {
    return tavelo::testing::run_task(runtime, std::move(task));
  }

  // Starts a task without waiting for it; the result is wrapped because the future needs a
  // default-constructible value.
  template <class T>
  std::future<std::optional<T>> start(async::Task<T> task) {
    // The task goes in as a parameter, which lives in the coroutine frame; a capture would die
    // with this lambda when start returns.
    auto wrap = [](async::Task<T> inner) -> async::Task<std::optional<T>> {
      co_return co_await std::move(inner);
    };
    return boost::asio::co_spawn(runtime.executor(), wrap(std::move(task)),
                                 boost::asio::use_future);
  }

  void put_in_slot(std::optional<TokenState> tokens) {
    run([](DesktopAuthState& s, std::optional<TokenState> t) -> async::Task<void> {
      auto locked = co_await s.auth_state->lock();
      locked->tokens = std::move(t);
    }(state, std::move(tokens)));
  }

  std::optional<TokenState> slot() {
    return run([](DesktopAuthState& s) -> async::Task<std::optional<TokenState>> {
      auto locked = co_await s.auth_state->lock();
      co_return locked->tokens;
    }(state));
  }

  // A pair is fresh with more than 60 s left, so a life of 10 s gives a stale one and an hour a
  // fresh one.
  static TokenState pair(std::string access, std::chrono::seconds life) {
    return TokenState{std::move(access), "refresh-1", std::chrono::steady_clock::now() + life,
                      Json(nullptr)};
  }

  void store_refresh_token(std::string token) {
    keychain->set(kKeychainService, kRefreshTokenAccount, std::move(token));
  }
  std::optional<std::string> stored_refresh_token() {
    return keychain->get(kKeychainService, kRefreshTokenAccount);
  }

  // The mobile API and the messenger-calls service, both answered by the one local server.
  tavelo::testing::HttpsFixture fixture{{"api.tavelo.app", "calls.fenro.cloud"}};
  std::shared_ptr<tavelo::testing::MemoryKeychain> keychain =
      std::make_shared<tavelo::testing::MemoryKeychain>();
  // Declared after the server and the keychain, so it is destroyed before either of them.
  async::Runtime runtime;
  DesktopAuthState state;
};

}  // namespace tavelo::auth::testing
