#pragma once

#include <optional>
#include <string>

#include "auth/desktop_auth_state.h"
#include "common/result.h"
#include "json/json.h"

namespace tavelo::auth {

// The front end's authenticated call to any mobile-API path: at most two requests, the second
// after one refresh when the first was rejected with 401.
[[nodiscard]] async::Task<Result<Json>> tavelo_api_request(const DesktopAuthState& state,
                                                           std::string method, std::string path,
                                                           std::optional<Json> body);

}  // namespace tavelo::auth
