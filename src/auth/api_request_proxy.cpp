/*
 * Forwards a front-end request to the mobile API with the session's access token. Path and method
 * are checked before a token is fetched, so bad input causes no network work. A 401 clears the
 * token, refreshes once and repeats the request; other errors are returned at once.
 */
#include "auth/api_request_proxy.h"

#include "auth/mobile_api.h"
#include "auth/session_texts.h"
#include "auth/tokens.h"
#include "auth/unicode_trim.h"
#include "http/request.h"

namespace tavelo::auth {

async::Task<Result<Json>> tavelo_api_request(const DesktopAuthState& state, std::string method,
                                             std::string path, std::optional<Json> body) {
  if (auto checked = validate_api_path(path); !checked) co_return checked.failure();
  // " GET " becomes "GET"; blanks inside the method are left for the token check to judge.
  const std::string verb(trim_unicode_whitespace(method));
  if (!http::is_token(verb)) co_return fail("Ungültige API-Methode.");

  auto tokens = co_await ensure_tokens(state);
  if (!tokens) co_return tokens.failure();
  const auto services = state.services;
  // Verb, path and body are passed as copies because the second attempt may need them again.
  ApiResult first = co_await send_json(*services, verb, path, body, tokens->access_token);
  if (auto* value = std::get_if<Json>(&first)) co_return std::move(*value);
  if (!std::get<ApiError>(first).unauthorized())
    co_return fail(std::get<ApiError>(first).message());

  co_await clear_rejected_access_token(state, tokens->access_token);
  auto renewed = co_await refresh_tokens(state);
  if (!renewed) co_return renewed.failure();
  ApiResult second = co_await send_json(*services, verb, path, body, renewed->access_token);
  if (auto* value = std::get_if<Json>(&second)) co_return std::move(*value);
  if (!std::get<ApiError>(second).unauthorized()) {
    co_return fail(std::get<ApiError>(second).message());
  }
  // A second 401 clears the renewed token too and ends the call with no further refresh.
  co_await clear_rejected_access_token(state, renewed->access_token);
  co_return fail(kSessionExpiredText);
}

}  // namespace tavelo::auth
