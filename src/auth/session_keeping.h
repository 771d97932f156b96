#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "auth/desktop_auth_state.h"
#include "auth/token_response.h"
#include "common/result.h"

namespace tavelo::async {
class Runtime;
}  // namespace tavelo::async

namespace tavelo::auth {

// Sent to the window whenever the keychain starts or stops refusing the session:
// {"keychainFailure": the reason as a sentence, or null once the session is stored}.
inline constexpr const char* kKeychainNoticeEvent = "tavelo-session-keychain";

// The sentence the window shows for a keychain that refuses to store the sign-in, from the
// keychain's own description of the refusal.
[[nodiscard]] std::string keychain_refusal_text(std::string_view keychain_error);

// Turns a token reply into the session's pair and keeps its refresh token in the keychain.
// With the refresh gate held. A keychain that refuses it does not lose the pair: the token
// stays in memory for the run, is stored as soon as the keychain takes it, and the window is
// told why meanwhile. The slot is the caller's.
[[nodiscard]] async::Task<TokenState> store_tokens(const DesktopAuthState& state,
                                                   TokenResponse response);

// The refresh token a refresh sends, with the refresh gate held: the one the keychain has
// not taken yet, else the stored one; none when nothing is stored or what is stored counts
// as removed.
[[nodiscard]] async::Task<Result<std::optional<std::string>>> refresh_token_to_send(
    const DesktopAuthState& state);

// Drops the session from memory, with the refresh gate held: the slot's pair and a refresh
// token the keychain has not taken.
[[nodiscard]] async::Task<void> drop_session_tokens(const DesktopAuthState& state);

// One more try to store a refresh token the keychain refused; takes the refresh gate.
[[nodiscard]] async::Task<void> store_unstored_refresh_token(const DesktopAuthState& state);

// At quit: one last try, waited for at most `limit`. Not on a runtime worker.
void store_unstored_refresh_token_before_exit(
    const DesktopAuthState& state, async::Runtime& runtime,
    std::chrono::steady_clock::duration limit = std::chrono::seconds(3));

// Why the keychain does not hold the session now; none while it does.
[[nodiscard]] async::Task<std::optional<std::string>> keychain_failure(
    const DesktopAuthState& state);

}  // namespace tavelo::auth
