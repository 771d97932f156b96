#pragma once

#include <cstdint>
#include <string>

namespace tavelo::automation_protocol {

// Where and with which token the command-line client connects. Holds a secret: store it, never
// show or log it.
struct ConnectionCredential {
  std::uint16_t port = 0;
  std::string token;
  std::string workspace_id;
  std::uint64_t expires_at_unix = 0;

  // Compact text: "port", "token", "workspaceId", "expiresAtUnix".
  [[nodiscard]] std::string serialize() const;
};

}  // namespace tavelo::automation_protocol
