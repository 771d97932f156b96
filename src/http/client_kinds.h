#pragma once

#include "http/client.h"

namespace tavelo::http {

inline constexpr const char* kDesktopUserAgent = "TaveloDesktop/0.1.104";

// JSON calls to the mobile backend, the messenger-calls service and the workspace API.
[[nodiscard]] inline ClientOptions json_api_client() {
  return ClientOptions{std::chrono::seconds(30), kDesktopUserAgent, false};
}

}  // namespace tavelo::http
