#pragma once

#include <cstdint>
#include <string>

#include "common/result.h"
#include "json/json.h"

namespace tavelo::auth {

// The reply of the code exchange and of the refresh; all four members are required.
struct TokenResponse {
  std::string access_token;
  std::string refresh_token;
  std::uint64_t expires_in_seconds = 0;
  Json session;  // any JSON value, null allowed
};

// An object with "accessToken", "refreshToken", "expiresInSeconds" and "session", or an array
// of those four in that order; fails with the reader's description.
[[nodiscard]] Result<TokenResponse> read_token_response(const Json& value);

}  // namespace tavelo::auth
