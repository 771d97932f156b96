#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include "async/runtime.h"
#include "lib/app_states.h"

namespace tavelo {

// Ends what start-up built, in the one safe order: the runtime's tasks are cancelled and its
// threads stopped; `release` lets go of everything that refers to the state objects (the
// shell, the dispatcher); then the state objects go, whose HTTP engines hold a strand and a
// timer of the runtime's io_context; the runtime goes last. Blocking work still under way
// after its bound keeps the state objects and the runtime alive instead. Not on a runtime
// worker.
void tear_down(std::unique_ptr<async::Runtime> runtime, std::unique_ptr<AppStates> states,
               const std::function<void()>& release,
               std::chrono::steady_clock::duration grace = std::chrono::seconds(2));

}  // namespace tavelo
