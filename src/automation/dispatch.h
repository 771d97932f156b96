#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "async/net.h"
#include "automation/automation_state.h"
#include "common/result.h"
#include "json/json.h"
#include "tavelo/automation_protocol/request.h"

namespace tavelo {
class AppHandle;
}

namespace tavelo::automation {

// The membership id recorded with the grant, if the request may run under it. No locking.
[[nodiscard]] Result<std::string> authorize_grant(const std::optional<Grant>& grant,
                                                  std::string_view grant_id,
                                                  const automation_protocol::Request& request);

// The member's own right in the workspace, on top of the grant's capability.
[[nodiscard]] Result<void> authorize_workspace_operation(
    const automation_protocol::Request& request, const Json& bootstrap);

// Runs one accepted request under the operation gate; the error text never leaves the process.
[[nodiscard]] async::Task<Result<Json>> dispatch(AppHandle& app, std::string grant_id,
                                                 automation_protocol::Request request);

}  // namespace tavelo::automation
