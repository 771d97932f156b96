#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace tavelo::automation_protocol {

struct ProtocolError {
  std::string code;
  std::string message;

  // Compact text: "code" then "message".
  [[nodiscard]] std::string serialize() const;
};

struct Response {
  std::uint32_t version = 1;
  std::string request_id;
  bool ok = false;
  nlohmann::json data;  // null unless ok
  std::optional<ProtocolError> error;

  [[nodiscard]] static Response success(std::string request_id, nlohmann::json data);
  // Every failure looks the same to the client: the fixed "requestRejected" error.
  [[nodiscard]] static Response rejected(std::string request_id);

  // Compact text: "version", "requestId", "ok", "data", "error", the last two null when empty.
  [[nodiscard]] std::string serialize() const;
};

}  // namespace tavelo::automation_protocol
