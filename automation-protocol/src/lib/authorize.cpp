#include <algorithm>

#include "tavelo/automation_protocol/messages.h"
#include "tavelo/automation_protocol/request.h"
#include "tavelo/automation_protocol/rules.h"

namespace tavelo::automation_protocol {

Result<void> Request::authorize(std::string_view granted_workspace_id,
                                std::span<const Capability> granted) const noexcept {
  try {
    if (version != 1) return fail(std::string(messages::unsupported_version));
    if (auto checked = id(request_id); !checked) return checked;
    if (auto checked = id(workspace_id); !checked) return checked;
    if (workspace_id != granted_workspace_id) {
      return fail(std::string(messages::foreign_workspace));
    }
    // A raw read path is judged before the grant is consulted.
    const auto needed = operation.capability();
    if (!needed) return needed.failure();
    const bool exempt = std::holds_alternative<GrantGet>(operation.value);
    if (!exempt && std::find(granted.begin(), granted.end(), *needed) == granted.end()) {
      return fail(std::string(messages::capability_not_granted));
    }
    // The translation validates the operation's fields; its call is asked for again later.
    if (auto call = api_call(); !call) return call.failure();
    return {};
  } catch (const std::exception&) {
    return fail(std::string(messages::unexpected));
  }
}

}  // namespace tavelo::automation_protocol
