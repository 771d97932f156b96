#pragma once

namespace tavelo::auth::testing {

// The mobile API's paths the session tests answer.
inline constexpr const char* kRefreshPath = "/api/mobile/auth/refresh";
inline constexpr const char* kDelegationsPath = "/api/mobile/producer-delegations";

}  // namespace tavelo::auth::testing
