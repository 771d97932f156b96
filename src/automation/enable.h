#pragma once

#include "async/net.h"
#include "automation/grant_records.h"
#include "common/result.h"

namespace tavelo {
class AppHandle;
}

namespace tavelo::automation {

// Makes a new grant for the workspace selected in the front end, replacing any previous one,
// stores the connection credential and starts the grant's server.
[[nodiscard]] async::Task<Result<GrantStatus>> tavelo_automation_enable(AppHandle& app,
                                                                        GrantConfig config);

}  // namespace tavelo::automation
