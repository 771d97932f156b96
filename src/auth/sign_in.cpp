/*
 * Runs the browser sign-in and builds the snapshot the front end gets. auth_login marks the
 * attempt in the shared slot and calls login_inner, which listens on a loopback port, opens the
 * authorize page, waits for the callback and exchanges its code for tokens. commit_session then
 * swaps the session under the automation, exchange and refresh locks, taken in that order, with
 * the slot locked last. snapshot reads the delegations with the new access token and refreshes
 * once if that token is rejected.
 */
#include "auth/sign_in.h"

#include <boost/asio/detached.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "async/timeout.h"
#include "auth/authorize_url.h"
#include "auth/keyring.h"
#include "auth/loopback_callback.h"
#include "auth/pkce.h"
#include "auth/session_keeping.h"
#include "auth/session_texts.h"
#include "auth/token_response.h"
#include "auth/tokens.h"
#include "automation/automation_revoke.h"
#include "workspaces/workspace_leases_clear.h"

namespace tavelo::auth {

namespace {

namespace net = boost::asio;
using tcp = net::ip::tcp;

// The sign-in mark, cleared however the attempt ends: an exception out of it (a task cancelled
// at shutdown, an allocation failure) would otherwise refuse every later sign-in.
class LoginMark {
 public:
  // Does not set the mark itself: auth_login has already set login_in_progress when it builds this
  // object.
  LoginMark(std::shared_ptr<async::Mutex<AuthState>> slot, async::Executor executor)
      : slot_(std::move(slot)), executor_(std::move(executor)) {}
  // A copy would clear the mark a second time, possibly while a later sign-in holds it.
  LoginMark(const LoginMark&) = delete;
  LoginMark& operator=(const LoginMark&) = delete;
  // A destructor cannot await the lock, so it tries to take it at once and otherwise leaves the
  // clearing to a spawned task. After clear() the pointer is empty and nothing happens here.
  ~LoginMark() {
    if (!slot_) return;
    if (auto locked = slot_->try_lock()) {
      (*locked)->login_in_progress = false;
      return;
    }
    // The pointer moves into the task, which may run after this object is gone.
    net::co_spawn(executor_, clear_slot(std::move(slot_)), net::detached);
  }

  // The normal end: cleared before the result goes out.
  async::Task<void> clear() { co_await clear_slot(std::move(slot_)); }

 private:
  // Static, with the pointer by value: the coroutine owns the slot and never touches the mark
  // object.
  static async::Task<void> clear_slot(std::shared_ptr<async::Mutex<AuthState>> slot) {
    auto locked = co_await slot->lock();
    locked->login_in_progress = false;
  }

  // Emptied when the clearing is handed to clear_slot, which keeps it from being done twice.
  std::shared_ptr<async::Mutex<AuthState>> slot_;
  async::Executor executor_;
};

// The installation id fills both deviceId and installationId. The version and device members
// repeat those of refresh_body in tokens.cpp, so a change here usually belongs there too.
Json exchange_body(const std::string& code, const std::string& verifier,
                   const std::string& installation, const std::string& redirect_uri) {
  return Json{{"appVersion", "0.1.104"},
              {"authorizationCode", code},
              {"buildNumber", "0.1.104"},
              {"clientId", kOAuthClientId},
              {"codeVerifier", verifier},
              {"deviceId", installation},
              {"deviceModel", "Desktop"},
              {"deviceName", "Tavelo Desktop"},
              {"grantType", "authorization_code"},
              {"installationId", installation},
              {"locale", "de-DE"},
              {"osVersion", "macos"},
              {"platform", "macos"},
              {"pushEnvironment", "production"},
              {"redirectUri", redirect_uri}};
}

// Wrapped for the race against the time limit, which needs a default-constructible result.
async::Task<std::optional<Result<std::string>>> wait_for_callback(tcp::acceptor listener,
                                                                  std::string state) {
  // A failed callback is also returned as a filled optional; the failure sits in the Result inside
  // it.
  co_return co_await receive_callback(std::move(listener), std::move(state));
}

// Replaces the session. The previous session's automation grant and workspace session go
// first, under the locks that keep a late refresh or a queued grant from outliving it.
async::Task<TokenState> commit_session(DesktopAuthState& state, SignInScope scope,
                                       TokenResponse response) {
  // This lock and the two below are held until the function returns. The result of the revocation
  // is ignored, so a grant that cannot be revoked does not stop the new sign-in.
  auto lifecycle = co_await scope.automation.lifecycle_lock.lock();
  (void)co_await automation::revoke_grant_locked(scope.automation);
  auto exchange = co_await scope.workspaces.exchange_lock->lock();
  // store_tokens expects this gate to be held. A refresh waiting for it looks at the slot again
  // once it gets through, and so meets the new pair instead of sending the old refresh token.
  auto gate = co_await state.refresh_lock->lock();
  // A keychain that refuses the new session keeps it for the run: the code is spent.
  auto tokens = co_await store_tokens(state, std::move(response));
  {
    // Locked only after store_tokens has returned, because that function locks the slot itself.
    auto slot = co_await state.auth_state->lock();
    slot->tokens = tokens;
  }
  // Still under exchange_lock, so whoever waits for that lock goes on only after both the new pair
  // is in the slot and this call has ended.
  co_await workspaces::clear_workspace_leases_locked(scope.workspaces);
  co_return tokens;
}

// The delegations a read gave, best effort; none when the backend rejected the token.
std::optional<Json> delegations_of(const ApiResult& reply) {
  // Only a rejected token gives nullopt, which makes snapshot refresh. Any other error, such as a
  // failed request, becomes an empty list, so the user still counts as signed in.
  if (const auto* list = std::get_if<Json>(&reply)) return *list;
  if (!std::get<ApiError>(reply).unauthorized()) return Json::array();
  return std::nullopt;
}

}  // namespace

// Json values are carried over to OrderedJson through their text. keychainFailure is left out when
// there is none, unlike in the window event, where it is null.
OrderedJson to_json(const AuthSnapshot& snapshot) {
  OrderedJson out = OrderedJson::object();
  out["authenticated"] = snapshot.authenticated;
  out["session"] = OrderedJson::parse(snapshot.session.dump());
  out["delegations"] = OrderedJson::parse(snapshot.delegations.dump());
  if (snapshot.keychain_failure) out["keychainFailure"] = *snapshot.keychain_failure;
  return out;
}

async::Task<ApiResult> fetch_delegations(const DesktopAuthState& state, std::string access_token) {
  const auto services = state.services;
  std::string method = "GET";
  std::string path = "/api/mobile/producer-delegations";
  ApiResult reply = co_await send_json(*services, std::move(method), std::move(path), std::nullopt,
                                       std::move(access_token));
  if (auto* value = std::get_if<Json>(&reply)) {
    if (value->is_object()) {
      if (auto it = value->find("delegations"); it != value->end() && it->is_array())
        co_return Json(*it);
    }
    co_return Json::array();
  }
  co_return reply;
}

async::Task<Result<AuthSnapshot>> snapshot(const DesktopAuthState& state, TokenState tokens) {
  Json session = tokens.session;
  ApiResult first = co_await fetch_delegations(state, tokens.access_token);
  std::optional<Json> delegations = delegations_of(first);
  if (!delegations) {
    // Without this, refresh_tokens would find the rejected pair still fresh by its expiry time and
    // hand it back unchanged.
    co_await clear_rejected_access_token(state, tokens.access_token);
    auto renewed = co_await refresh_tokens(state);
    if (!renewed) co_return renewed.failure();
    ApiResult second = co_await fetch_delegations(state, renewed->access_token);
    delegations = delegations_of(second);
    if (!delegations) {
      // A token rejected straight after its renewal ends the attempt, so there is no loop. Only
      // the slot's pair is dropped here; the stored refresh token is left alone.
      co_await clear_rejected_access_token(state, renewed->access_token);
      co_return fail(kSessionExpiredText);
    }
    // The renewed reply carries its own session value, which replaces the one from the tokens
    // passed in.
    session = renewed->session;
  }
  // Awaited on its own: g++ 12 breaks temporaries built around a co_await.
  auto keychain = co_await keychain_failure(state);
  co_return AuthSnapshot{true, std::move(session), std::move(*delegations), std::move(keychain)};
}

async::Task<Result<AuthSnapshot>> login_inner(AppHandle& app, DesktopAuthState& state,
                                              SignInScope scope,
                                              std::chrono::steady_clock::duration time_limit) {
  boost::system::error_code error;
  tcp::acceptor listener(co_await net::this_coro::executor);
  // Port 0 lets the system pick a free port, which local_endpoint reports after the bind. Each
  // step below runs only if the ones before it succeeded.
  const tcp::endpoint loopback(net::ip::address_v4::loopback(), 0);
  (void)listener.open(loopback.protocol(), error);
  if (!error) (void)listener.bind(loopback, error);
  if (!error) (void)listener.listen(net::socket_base::max_listen_connections, error);
  if (error)
    co_return fail("Lokaler Anmeldekanal konnte nicht geöffnet werden: " + error.message());
  const auto local = listener.local_endpoint(error);
  if (error) co_return fail("Lokale Anmeldeadresse ist nicht verfügbar: " + error.message());
  const std::string redirect_uri =
      "http://127.0.0.1:" + std::to_string(local.port()) + "/oauth/callback";

  // The state goes out in the authorize request and is handed to the callback wait. Of the
  // verifier only the challenge goes to the browser; the verifier itself is first sent with the
  // code exchange.
  const std::string expected_state = random_url_safe(32);
  const std::string verifier = random_url_safe(48);
  auto installation = co_await installation_id(state);
  if (!installation) {
    // Nothing is handed out yet, so a keychain that cannot take a new device id ends the
    // sign-in here, saying why, before the browser opens.
    std::string_view failure = installation.error();
    if (failure.starts_with(kInstallationIdUnstoredPrefix)) {
      // keychain_refusal_text looks for the full-disk text at the start, so the prefix must be
      // gone for it to match.
      failure.remove_prefix(kInstallationIdUnstoredPrefix.size());
      co_return fail(keychain_refusal_text(failure));
    }
    co_return installation.failure();
  }

  const auto services = state.services;
  const AuthorizeRequest authorize{redirect_uri, expected_state, code_challenge(verifier),
                                   *installation};
  auto url = build_authorize_url(services->mobile.web_origin, authorize);
  if (!url) co_return fail("Anmeldeadresse ist ungültig: " + url.error());
  if (auto opened = co_await app.async_open_url(*url); !opened) {
    co_return fail("Der Standardbrowser konnte nicht geöffnet werden: " + opened.error());
  }

  // The listener moves into the wait and is closed when it ends, however it ends.
  auto received = co_await async::with_timeout(
      wait_for_callback(std::move(listener), expected_state), time_limit);
  if (!received) co_return fail("Die Anmeldung wurde nicht rechtzeitig abgeschlossen.");
  // The outer layer is the time limit, checked above; the inner one is the wrapper from
  // wait_for_callback, which is filled whenever that coroutine returns.
  Result<std::string> code = std::move(**received);
  if (!code) co_return code.failure();

  std::optional<Json> body = exchange_body(*code, verifier, *installation, redirect_uri);
  std::string method = "POST";
  std::string path = "/api/mobile/auth/desktop/token";
  ApiResult reply = co_await send_json(*services, std::move(method), std::move(path),
                                       std::move(body), std::nullopt);
  if (auto* failed = std::get_if<ApiError>(&reply)) co_return fail(failed->message());
  auto response = read_token_response(std::get<Json>(reply));
  if (!response) co_return fail("Die Desktop-Sitzung ist unvollständig: " + response.error());

  // Until here a failure leaves the previous session's tokens in place. Afterwards the new session
  // is committed, and an error from snapshot does not by itself undo that.
  auto tokens = co_await commit_session(state, scope, std::move(response).value());
  co_return co_await snapshot(state, std::move(tokens));
}

async::Task<Result<AuthSnapshot>> auth_login(AppHandle& app, DesktopAuthState& state,
                                             SignInScope scope,
                                             std::chrono::steady_clock::duration time_limit) {
  {
    // Check and mark happen under one lock, so two calls cannot both pass. The lock is released
    // before login_inner, which needs the slot again in commit_session.
    auto slot = co_await state.auth_state->lock();
    if (slot->login_in_progress) co_return fail("Eine Anmeldung läuft bereits.");
    slot->login_in_progress = true;
  }
  LoginMark mark(state.auth_state, co_await net::this_coro::executor);
  // An ordinary failure comes back as a result and reaches clear() below; an exception skips it
  // and leaves the clearing to the destructor of the mark.
  auto result = co_await login_inner(app, state, scope, time_limit);
  co_await mark.clear();
  co_return result;
}

}  // namespace tavelo::auth
