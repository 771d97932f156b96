#pragma once

#include <string>
#include <string_view>

#include "common/result.h"

namespace tavelo::auth {

inline constexpr const char* kOAuthClientId = "tavelo-desktop";

struct AuthorizeRequest {
  std::string redirect_uri;
  std::string state;
  std::string code_challenge;
  std::string installation_id;
};

// The authorize page under `web_origin` with exactly the six sign-in parameters, form-encoded;
// fails with the URL parser's description when the configured address is malformed.
[[nodiscard]] Result<std::string> build_authorize_url(std::string_view web_origin,
                                                      const AuthorizeRequest& request);

}  // namespace tavelo::auth
