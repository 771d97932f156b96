#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace tavelo::automation_protocol {

// What a grant allows; written and read as its name.
enum class Capability : std::uint8_t {
  workspaceRead,
  messagesRead,
  messagesWrite,
  filesRead,
  filePermissionsWrite,
  meetingsRead,
  meetingsWrite,
  invitationsRead,
  invitationsWrite,
  navigation,
};

inline constexpr std::size_t capability_count = 10;

[[nodiscard]] std::string_view capability_name(Capability capability) noexcept;
[[nodiscard]] std::optional<Capability> capability_from_name(std::string_view name) noexcept;

// The name as a JSON string; `dump()` gives the compact text.
[[nodiscard]] nlohmann::json serialize(Capability capability);
// A JSON array of names in list order.
[[nodiscard]] nlohmann::json serialize(std::span<const Capability> capabilities);

// The grant configuration's list: an array of names, order and duplicates kept.
[[nodiscard]] Result<std::vector<Capability>> read_capabilities(
    const nlohmann::json& value) noexcept;

}  // namespace tavelo::automation_protocol
