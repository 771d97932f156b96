#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "common/result.h"
#include "tavelo/automation_protocol/api_call.h"
#include "tavelo/automation_protocol/capability.h"
#include "tavelo/automation_protocol/operation.h"

namespace tavelo::automation_protocol {

struct Request {
  std::uint32_t version = 1;
  std::string request_id;
  std::string workspace_id;
  Operation operation;
  bool dry_run = false;

  // Whether the request may run under a grant; the last check is its own translation.
  [[nodiscard]] Result<void> authorize(std::string_view granted_workspace_id,
                                       std::span<const Capability> granted) const noexcept;
  // No call for "grantGet" and "open". Looks at neither the version nor the dry-run flag.
  [[nodiscard]] Result<std::optional<ApiCall>> api_call() const noexcept;
  // The link of "open"; nothing for every other operation.
  [[nodiscard]] Result<std::optional<std::string>> deep_link() const noexcept;

  bool operator==(const Request&) const = default;
};

struct Envelope {
  std::string token;
  Request request;

  // Constant-time comparison with the grant's connection token.
  [[nodiscard]] bool token_matches(std::string_view expected) const noexcept;
};

// Strict reading of one frame body. The failure text is for the program only: it names what was
// wrong, never a value, and is not sent to the peer.
[[nodiscard]] Result<Envelope> read_envelope(std::string_view body) noexcept;

}  // namespace tavelo::automation_protocol
