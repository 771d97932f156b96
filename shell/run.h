#pragma once

namespace tavelo::shell {

// The process entry: builds the application on the shell and runs its event
// loop. Returns the exit status.
[[nodiscard]] int run(int argc, char** argv);

}  // namespace tavelo::shell
