#pragma once

#include <string>
#include <string_view>

#include "async/runtime.h"
#include "lib/app_states.h"
#include "lib/ipc.h"

namespace tavelo {

// The reply the shell sends for a name that is not one of the program's commands.
std::string command_not_found_text(std::string_view name);

// Routes every request for the program's own commands. Holds no state and takes no lock.
class Dispatcher {
 public:
  Dispatcher(AppStates& states, async::Runtime& runtime) : states_(states), runtime_(runtime) {}

  // Main thread. True when the name is a command: the request is then consumed and answered
  // (now or later). False leaves the request untouched for the shell's not-found reply.
  bool dispatch_command(IpcRequest& request);

 private:
  AppStates& states_;
  async::Runtime& runtime_;
};

}  // namespace tavelo
