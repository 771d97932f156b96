#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "json/json.h"
#include "json/value_reader.h"
#include "tavelo/automation_protocol/capability.h"

namespace tavelo::automation {

// The argument of enable: exactly these three keys, or a three-element array in this order.
struct GrantConfig {
  std::string workspace_id;
  std::vector<automation_protocol::Capability> capabilities;
  std::uint16_t duration_minutes = 0;
};

// What the grants screen shows, and the data of "grantGet".
struct GrantStatus {
  bool enabled = false;
  std::optional<std::string> workspace_id;
  std::vector<automation_protocol::Capability> capabilities;
  std::optional<std::uint64_t> expires_at_unix;

  // Keys in record order, for IPC replies.
  [[nodiscard]] OrderedJson to_record() const;
  // A free-form value, keys in ascending byte order, for automation responses.
  [[nodiscard]] Json to_value() const;
};

}  // namespace tavelo::automation

namespace tavelo::json {
template <>
struct FromJson<automation::GrantConfig> {
  static Result<automation::GrantConfig> read(const Json& value);
};
}  // namespace tavelo::json
