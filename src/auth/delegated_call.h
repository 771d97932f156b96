#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "auth/desktop_auth_state.h"
#include "auth/mobile_api.h"
#include "common/result.h"
#include "json/json.h"
#include "json/value_reader.h"

namespace tavelo::auth {

// A call-offer request of the front end, sent with a delegated token for one producer.
struct DelegatedCallApiRequest {
  std::string producer_id;
  std::string method;
  std::string path;
  std::optional<Json> body;  // absent and null both send no body
};

// Nothing, or "Die Producer-ID ist ungültig.".
[[nodiscard]] Result<void> validate_producer_id(std::string_view producer_id);

// The six call-offer routes, each with its one method; everything else is refused.
[[nodiscard]] Result<void> validate_delegated_call_path(std::string_view method,
                                                        std::string_view path);

// A new delegated token for the producer, refreshing the session once after a rejection.
[[nodiscard]] async::Task<Result<std::string>> create_messenger_delegation_token(
    const DesktopAuthState& state, std::string producer_id);

// One request to the messenger-calls service on a new client; the route is checked again.
[[nodiscard]] async::Task<ApiResult> send_delegated_call_json(const SessionServices& services,
                                                              std::string token, std::string method,
                                                              std::string path,
                                                              std::optional<Json> body);

[[nodiscard]] async::Task<Result<Json>> tavelo_delegated_call_request(
    const DesktopAuthState& state, DelegatedCallApiRequest request);

}  // namespace tavelo::auth

namespace tavelo::json {

// An object with `producerId`, `method`, `path` and optional `body`, or an array of four.
template <>
struct FromJson<auth::DelegatedCallApiRequest> {
  static Result<auth::DelegatedCallApiRequest> read(const Json& value);
};

}  // namespace tavelo::json
