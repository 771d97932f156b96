#include "auth/session_keeping.h"

#include <boost/asio/steady_timer.hpp>
#include <future>
#include <memory>

#include "async/runtime.h"
#include "auth/keyring.h"
#include "auth/session_texts.h"

namespace tavelo::auth {

namespace {

std::chrono::steady_clock::time_point expiry_after(std::uint64_t seconds) {
  const auto now = std::chrono::steady_clock::now();
  const auto room = std::chrono::duration_cast<std::chrono::seconds>(
                        std::chrono::steady_clock::time_point::max() - now)
                        .count();
  const std::uint64_t lifetime = std::max<std::uint64_t>(seconds, 60);
  // A lifetime past what the clock can hold is clamped to its end.
  if (lifetime >= static_cast<std::uint64_t>(room))
    return std::chrono::steady_clock::time_point::max();
  return now + std::chrono::seconds(static_cast<std::int64_t>(lifetime));
}

void tell_window(const DesktopAuthState& state, std::optional<std::string> failure) {
  if (!state.services || !state.services->emit_event) return;
  state.services->emit_event(kKeychainNoticeEvent,
                             Json{{"keychainFailure", failure ? Json(*failure) : Json(nullptr)}});
}

// The keychain's own words when it refuses.
async::Task<Result<void>> write_refresh_token(const DesktopAuthState& state, std::string token) {
  auto entry = co_await keyring_entry(state, kRefreshTokenAccount);
  if (!entry) co_return entry.failure();
  co_return co_await entry->store(std::move(token));
}

// What the entry holds now; nothing when it cannot be read.
async::Task<std::optional<std::string>> stored_value(const DesktopAuthState& state) {
  auto entry = co_await keyring_entry(state, kRefreshTokenAccount);
  if (!entry) co_return std::nullopt;
  auto stored = co_await entry->read();
  if (!stored) co_return std::nullopt;
  co_return std::move(*stored);
}

async::Task<void> retry_store(DesktopAuthState state);

// The keychain took `token`: nothing waits any more, and nothing stored counts as removed.
async::Task<void> settle_stored(const DesktopAuthState& state, const std::string& token) {
  bool was_unstored = false;
  {
    auto slot = co_await state.auth_state->lock();
    slot->removed_refresh_token.reset();
    if (slot->unstored && slot->unstored->token == token) {
      slot->unstored.reset();
      was_unstored = true;
    }
  }
  if (was_unstored) tell_window(state, std::nullopt);
}

// The keychain refused `token`: it waits in memory, and what the keychain still holds in its
// place (`left`) counts as removed unless it is the same token.
async::Task<void> hold_unstored(const DesktopAuthState& state, std::string token,
                                std::string failure, std::optional<std::string> left) {
  bool changed = false;
  bool start_retry = false;
  {
    auto slot = co_await state.auth_state->lock();
    if (left && *left != token) slot->removed_refresh_token = std::move(*left);
    changed = !slot->unstored || slot->unstored->failure != failure;
    slot->unstored = UnstoredRefreshToken{std::move(token), failure};
    if (!slot->store_retry_running && state.services && state.services->runtime) {
      slot->store_retry_running = true;
      start_retry = true;
    }
  }
  if (start_retry) state.services->runtime->spawn(retry_store(state));
  if (changed) tell_window(state, std::move(failure));
}

// Holds copies of the state's shared parts, so it never outlives what it uses. Ends once
// nothing waits; the flag is cleared in the same step that sees it, so a refusal arriving
// meanwhile finds either this task still running or none and starts its own.
async::Task<void> retry_store(DesktopAuthState state) {
  net::steady_timer timer(co_await net::this_coro::executor);
  for (;;) {
    timer.expires_after(state.services->store_retry_interval);
    co_await timer.async_wait(net::use_awaitable);
    co_await store_unstored_refresh_token(state);
    auto slot = co_await state.auth_state->lock();
    if (!slot->unstored) {
      slot->store_retry_running = false;
      co_return;
    }
  }
}

async::Task<void> last_store(DesktopAuthState state, std::shared_ptr<std::promise<void>> done) {
  bool waiting = false;
  {
    auto slot = co_await state.auth_state->lock();
    waiting = slot->unstored.has_value();
  }
  if (waiting) co_await store_unstored_refresh_token(state);
  done->set_value();
}

}  // namespace

std::string keychain_refusal_text(std::string_view keychain_error) {
  if (keychain_error.starts_with(os::kKeychainDiskFull)) return kKeychainFullText;
  return kKeychainRefusedPrefix + std::string(keychain_error);
}

async::Task<TokenState> store_tokens(const DesktopAuthState& state, TokenResponse response) {
  TokenState tokens;
  tokens.access_token = std::move(response.access_token);
  tokens.refresh_token = std::move(response.refresh_token);
  tokens.expires_at = expiry_after(response.expires_in_seconds);
  tokens.session = std::move(response.session);
  auto written = co_await write_refresh_token(state, tokens.refresh_token);
  if (written) {
    co_await settle_stored(state, tokens.refresh_token);
  } else {
    // The service has handed the pair out (and rotated the previous token): dropping it
    // would sign the user out for good.
    auto left = co_await stored_value(state);
    std::string failure = keychain_refusal_text(written.error());
    co_await hold_unstored(state, tokens.refresh_token, std::move(failure), std::move(left));
  }
  co_return tokens;
}

async::Task<Result<std::optional<std::string>>> refresh_token_to_send(
    const DesktopAuthState& state) {
  std::optional<std::string> removed;
  {
    auto slot = co_await state.auth_state->lock();
    if (slot->unstored) co_return std::optional<std::string>(slot->unstored->token);
    removed = slot->removed_refresh_token;
  }
  auto entry = co_await keyring_entry(state, kRefreshTokenAccount);
  if (!entry) co_return entry.failure();
  auto stored = co_await entry->read();
  if (!stored) {
    co_return fail("Gespeicherte Tavelo-Sitzung konnte nicht gelesen werden: " + stored.error());
  }
  if (*stored && removed && **stored == *removed) co_return std::optional<std::string>();
  co_return std::move(*stored);
}

async::Task<void> drop_session_tokens(const DesktopAuthState& state) {
  bool was_unstored = false;
  {
    auto slot = co_await state.auth_state->lock();
    slot->tokens.reset();
    was_unstored = slot->unstored.has_value();
    slot->unstored.reset();
  }
  if (was_unstored) tell_window(state, std::nullopt);
}

async::Task<void> store_unstored_refresh_token(const DesktopAuthState& state) {
  auto gate = co_await state.refresh_lock->lock();
  std::string token;
  {
    auto slot = co_await state.auth_state->lock();
    if (!slot->unstored) co_return;
    token = slot->unstored->token;
  }
  auto written = co_await write_refresh_token(state, token);
  if (written) {
    co_await settle_stored(state, token);
    co_return;
  }
  // The reason may have changed (the disk filled further, the keychain locked meanwhile).
  std::string failure = keychain_refusal_text(written.error());
  co_await hold_unstored(state, std::move(token), std::move(failure), std::nullopt);
}

void store_unstored_refresh_token_before_exit(const DesktopAuthState& state,
                                              async::Runtime& runtime,
                                              std::chrono::steady_clock::duration limit) {
  auto done = std::make_shared<std::promise<void>>();
  auto finished = done->get_future();
  runtime.spawn(last_store(state, std::move(done)));
  (void)finished.wait_for(limit);
}

async::Task<std::optional<std::string>> keychain_failure(const DesktopAuthState& state) {
  auto slot = co_await state.auth_state->lock();
  if (!slot->unstored) co_return std::nullopt;
  co_return slot->unstored->failure;
}

}  // namespace tavelo::auth
