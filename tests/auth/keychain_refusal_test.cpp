// A keychain that refuses to store (a full disk) while the service rotates the session at
// every refresh: the session lives on in memory, no rotated token is sent again, and it is
// stored once the keychain takes it.
#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <thread>

#include "auth/keyring.h"
#include "auth/session_commands.h"
#include "auth/session_keeping.h"
#include "auth/session_texts.h"
#include "auth/tokens.h"
#include "service_paths.h"
#include "sign_in_fixture.h"

namespace tavelo::auth {
namespace {

using tavelo::testing::FixtureRequest;
using tavelo::testing::FixtureResponse;
using testing::kDelegationsPath;
using testing::kRefreshPath;
using testing::SignInTest;

constexpr const char* kDiskFull =
    "no space left on the keychain's disk (Couldn't create item: An error occurred on the "
    "device)";

// The service's side: one live refresh token, replaced at every refresh; any other is refused.
class RotatingService {
 public:
  explicit RotatingService(std::string first) : live_(std::move(first)) {}

  FixtureResponse refresh(const FixtureRequest& request) {
    std::lock_guard lock(mutex_);
    const std::string sent = Json::parse(request.body).value("refreshToken", "");
    sent_.push_back(sent);
    if (sent.empty() || sent != live_) {
      ++refused_;
      return FixtureResponse::json(401, R"({"detail":"ended"})");
    }
    live_ = "refresh-" + std::to_string(++issued_);
    return FixtureResponse::json(200, Json{{"accessToken", "access-" + std::to_string(issued_)},
                                           {"refreshToken", live_},
                                           {"expiresInSeconds", 3600},
                                           {"session", {{"user", "u1"}}}}
                                          .dump());
  }
  void end_all() {
    std::lock_guard lock(mutex_);
    live_.clear();
  }
  std::string live() {
    std::lock_guard lock(mutex_);
    return live_;
  }
  std::vector<std::string> sent() {
    std::lock_guard lock(mutex_);
    return sent_;
  }
  int refused() {
    std::lock_guard lock(mutex_);
    return refused_;
  }

 private:
  std::mutex mutex_;
  std::string live_;
  int issued_ = 1;
  int refused_ = 0;
  std::vector<std::string> sent_;
};

class KeychainRefusal : public SignInTest {
 public:
  KeychainRefusal() {
    auto services = std::make_shared<SessionServices>(*state.services);
    services->emit_event = [this](std::string_view event, const Json& payload) {
      std::lock_guard lock(events_mutex);
      events.emplace_back(std::string(event), payload);
    };
    services->runtime = &runtime;
    services->store_retry_interval = std::chrono::milliseconds(20);
    state.services = services;
    keychain->set(kKeychainService, kInstallationIdAccount, std::string(32, 'a'));
    fixture.route("POST", kRefreshPath,
                  [this](const FixtureRequest& request) { return service.refresh(request); });
    fixture.route("GET", kDelegationsPath, FixtureResponse::json(200, R"({"delegations":[]})"));
  }

  // What the window was told, as the failures it carries (empty: stored again).
  std::vector<std::string> notices() {
    std::lock_guard lock(events_mutex);
    std::vector<std::string> out;
    for (const auto& [name, payload] : events) {
      EXPECT_EQ(name, "tavelo-session-keychain");
      const Json& failure = payload.at("keychainFailure");
      out.push_back(failure.is_null() ? "" : failure.get<std::string>());
    }
    return out;
  }

  // A refresh forced as a caller does after its access token was rejected.
  Result<TokenState> rejected_and_refreshed() {
    if (auto held = slot()) run(clear_rejected_access_token(state, held->access_token));
    return run(refresh_tokens(state));
  }

  bool eventually(const std::function<bool()>& probe) {
    for (int i = 0; i < 500; ++i) {
      if (probe()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return probe();
  }

  RotatingService service{"refresh-1"};
  std::mutex events_mutex;
  std::vector<std::pair<std::string, Json>> events;
};

TEST_F(KeychainRefusal, ARotatedSessionStaysSignedInAndIsStoredOnceTheKeychainTakesIt) {
  store_refresh_token("refresh-1");
  keychain->write_error = kDiskFull;

  // The first refresh after the disk filled: the pair stays, and the window is told why.
  auto first = run(ensure_tokens(state));
  ASSERT_TRUE(first.ok()) << first.error();
  EXPECT_EQ(first->access_token, "access-2");
  EXPECT_EQ(stored_refresh_token(), "refresh-1");
  auto status = run(auth_status(state));
  ASSERT_TRUE(status.ok()) << status.error();
  EXPECT_EQ(to_json(*status).dump(),
            R"({"authenticated":true,"session":{"user":"u1"},"delegations":[],)"
            R"("keychainFailure":"Der Schlüsselbund kann die Anmeldung nicht speichern, weil )"
            R"(sein Datenträger voll ist."})");

  // Further rotations send the newest token each time, never one the service has replaced.
  for (int round = 0; round < 3; ++round) {
    auto again = rejected_and_refreshed();
    ASSERT_TRUE(again.ok()) << again.error();
  }
  EXPECT_EQ(slot()->refresh_token, service.live());
  const auto sent = service.sent();
  EXPECT_EQ(sent, (std::vector<std::string>{"refresh-1", "refresh-2", "refresh-3", "refresh-4"}));
  EXPECT_EQ(stored_refresh_token(), "refresh-1");
  EXPECT_EQ(notices(), std::vector<std::string>{kKeychainFullText});

  // Room again: the retry stores the newest token by itself, and the window hears of it.
  keychain->write_error.reset();
  ASSERT_TRUE(eventually([&] { return stored_refresh_token() == service.live(); }));
  ASSERT_TRUE(eventually([&] { return notices().size() == 2; }));
  EXPECT_EQ(notices().back(), "");
  status = run(auth_status(state));
  ASSERT_TRUE(status.ok());
  EXPECT_FALSE(status->keychain_failure);

  // As after a restart: only the keychain's token is left, and the service takes it.
  put_in_slot(std::nullopt);
  auto resumed = run(ensure_tokens(state));
  ASSERT_TRUE(resumed.ok()) << resumed.error();
  EXPECT_EQ(service.refused(), 0);
}

TEST_F(KeychainRefusal, OtherRefusalsNameTheKeychainsWordsAndTheLastTryAtQuitStores) {
  store_refresh_token("refresh-1");
  keychain->write_error = "Cannot create an item in a locked collection";
  auto services = std::make_shared<SessionServices>(*state.services);
  services->store_retry_interval = std::chrono::hours(1);  // only the quit's try
  state.services = services;

  ASSERT_TRUE(run(ensure_tokens(state)).ok());
  EXPECT_EQ(run(keychain_failure(state)),
            "Der Schlüsselbund kann die Anmeldung nicht speichern: Cannot create an item in a "
            "locked collection");
  keychain->write_error.reset();
  store_unstored_refresh_token_before_exit(state, runtime);
  EXPECT_EQ(stored_refresh_token(), service.live());
  EXPECT_FALSE(run(keychain_failure(state)));
}

TEST_F(KeychainRefusal, AnEndedSessionIsNeverResumedFromWhatTheKeychainCouldNotReplace) {
  store_refresh_token("refresh-1");
  keychain->write_error = kDiskFull;
  ASSERT_TRUE(run(ensure_tokens(state)).ok());

  // The service ends the session while the disk is still full: the stored token cannot be
  // removed, and the one it replaced is not tried instead.
  service.end_all();
  keychain->remove_error = kDiskFull;
  auto ended = rejected_and_refreshed();
  ASSERT_FALSE(ended.ok());
  EXPECT_EQ(ended.error(), kSessionExpiredText);
  auto after = run(ensure_tokens(state));
  ASSERT_FALSE(after.ok());
  EXPECT_EQ(after.error(), kNoStoredSessionText);
  auto status = run(auth_status(state));
  ASSERT_TRUE(status.ok());
  EXPECT_FALSE(status->authenticated);
  EXPECT_EQ(service.sent(), (std::vector<std::string>{"refresh-1", "refresh-2"}));
  EXPECT_EQ(stored_refresh_token(), "refresh-1");
  EXPECT_EQ(notices(), (std::vector<std::string>{kKeychainFullText, ""}));
}

TEST_F(KeychainRefusal, LogoutRevokesTheNewestTokenNotTheOneTheKeychainStillHolds) {
  store_refresh_token("refresh-1");
  keychain->write_error = kDiskFull;
  ASSERT_TRUE(run(ensure_tokens(state)).ok());
  run(clear_rejected_access_token(state, "access-2"));  // no pair in memory, only the token
  fixture.route("POST", "/api/mobile/auth/logout", FixtureResponse::json(200, "{}"));
  ASSERT_TRUE(run(auth_logout(state, scope())).ok());
  const auto seen = fixture.requests().back();
  ASSERT_EQ(seen.path, "/api/mobile/auth/logout");
  EXPECT_EQ(Json::parse(seen.body).at("refreshToken"), "refresh-2");
  EXPECT_FALSE(run(keychain_failure(state)));
}

class KeychainRefusalAtSignIn : public KeychainRefusal {
 public:
  Result<AuthSnapshot> sign_in() {
    fixture.route("POST", "/api/mobile/auth/desktop/token",
                  FixtureResponse::json(200, testing::kTokenReply));
    const auto opened = app.opened_urls_snapshot().size();
    auto login = start(auth_login(app, state, scope(), std::chrono::seconds(20)));
    // Either it ends before the browser is asked, or the browser gets its address.
    while (app.opened_urls_snapshot().size() == opened) {
      if (login.wait_for(std::chrono::milliseconds(5)) == std::future_status::ready)
        return std::move(*login.get());
    }
    const std::string authorize = wait_for_authorize_url();
    const auto port = port_of(query_value(authorize, "redirect_uri"));
    raw_request(port, {"GET /oauth/callback?code=c&state=" + query_value(authorize, "state") +
                       " HTTP/1.1\r\n\r\n"});
    return std::move(*login.get());
  }
};

TEST_F(KeychainRefusalAtSignIn, ASessionHandedOutLastsTheRunAndAFirstSignInSaysWhyItCannot) {
  // The device id is stored: the exchange's pair is kept though the keychain refuses it.
  keychain->write_error = kDiskFull;
  auto kept = sign_in();
  ASSERT_TRUE(kept.ok()) << kept.error();
  EXPECT_TRUE(kept->authenticated);
  EXPECT_EQ(kept->keychain_failure, kKeychainFullText);
  EXPECT_EQ(slot()->refresh_token, "refresh-2");
  EXPECT_FALSE(stored_refresh_token());
  keychain->write_error.reset();
  ASSERT_TRUE(eventually([&] { return stored_refresh_token() == "refresh-2"; }));

  // No device id yet: nothing is handed out, and the sign-in says why before the browser opens.
  keychain->entries.clear();
  keychain->write_error = kDiskFull;
  const auto opened = app.opened_urls_snapshot().size();
  auto refused = sign_in();
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), kKeychainFullText);
  EXPECT_EQ(app.opened_urls_snapshot().size(), opened);
}

}  // namespace
}  // namespace tavelo::auth
