/*
 * Converts the automation records between JSON and C++ values. The enable argument may be an
 * object or a positional array; both forms end in one field reader, which stops at the first bad
 * field. For output, one template fills either kind of JSON object, so both carry the same keys.
 */
#include "automation/grant_records.h"

#include <array>
#include <string_view>

namespace tavelo::automation {

namespace {

constexpr std::array<std::string_view, 3> kFields{"workspaceId", "capabilities", "durationMinutes"};

Result<GrantConfig> read_fields(const Json& workspace_id, const Json& capabilities,
                                const Json& duration) {
  auto id = json::read<std::string>(workspace_id);
  if (!id) return id.failure();
  auto list = automation_protocol::read_capabilities(capabilities);
  if (!list) return list.failure();
  // Only the type is settled here; enable checks the range of 1 to 480.
  auto minutes = json::read<std::uint16_t>(duration);
  if (!minutes) return minutes.failure();
  return GrantConfig{std::move(id).value(), std::move(list).value(), *minutes};
}

// The order of these assignments is the key order of the ordered record. Absent values are written
// as null, not left out.
template <class Object>
void put_fields(Object& out, const GrantStatus& status) {
  out["enabled"] = status.enabled;
  out["workspaceId"] = status.workspace_id ? Json(*status.workspace_id) : Json(nullptr);
  out["capabilities"] = automation_protocol::serialize(status.capabilities);
  out["expiresAtUnix"] = status.expires_at_unix ? Json(*status.expires_at_unix) : Json(nullptr);
}

}  // namespace

OrderedJson GrantStatus::to_record() const {
  OrderedJson out = OrderedJson::object();
  put_fields(out, *this);
  return out;
}

Json GrantStatus::to_value() const {
  Json out = Json::object();
  put_fields(out, *this);
  return out;
}

}  // namespace tavelo::automation

namespace tavelo::json {

Result<automation::GrantConfig> FromJson<automation::GrantConfig>::read(const Json& value) {
  if (value.is_array()) {
    if (value.size() != automation::kFields.size()) {
      return fail("invalid length " + std::to_string(value.size()) +
                  ", expected struct GrantConfig with 3 elements");
    }
    return automation::read_fields(value[0], value[1], value[2]);
  }
  if (!value.is_object()) return invalid_type(value, "struct GrantConfig");
  // Unknown keys are reported before missing ones: an object with just `workspaceId` and `extra`
  // fails on `extra`, not on the absent `capabilities`.
  for (const auto& [key, field] : value.items()) {
    bool known = false;
    for (auto name : automation::kFields) known = known || key == name;
    if (!known) {
      return fail("unknown field `" + key +
                  "`, expected one of `workspaceId`, `capabilities`, `durationMinutes`");
    }
  }
  for (auto name : automation::kFields) {
    if (!value.contains(name)) return fail("missing field `" + std::string(name) + "`");
  }
  return automation::read_fields(value.at("workspaceId"), value.at("capabilities"),
                                 value.at("durationMinutes"));
}

}  // namespace tavelo::json
