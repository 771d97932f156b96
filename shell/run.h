#pragma once

#include "launch_profile.h"

namespace tavelo::shell {

// The process entry: builds the application on the shell and runs its event
// loop. Returns the exit status.
[[nodiscard]] int run(int argc, char** argv, LaunchProfile profile = {});

}  // namespace tavelo::shell
