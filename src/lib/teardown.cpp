#include "lib/teardown.h"

#include <utility>
#include <vector>

namespace tavelo {

void tear_down(std::unique_ptr<async::Runtime> runtime, std::unique_ptr<AppStates> states,
               const std::function<void()>& release, std::chrono::steady_clock::duration grace) {
  if (runtime) runtime->shutdown(grace);
  if (release) release();
  if (runtime && runtime->left_blocking_work()) {
    // A blocking call that never returned (an unlock prompt nobody answers) may still resume
    // into the state objects and the runtime: both stay until the process ends.
    static auto* kept =
        new std::vector<std::pair<std::unique_ptr<AppStates>, std::unique_ptr<async::Runtime>>>();
    kept->emplace_back(std::move(states), std::move(runtime));
    return;
  }
  states.reset();
  runtime.reset();
}

}  // namespace tavelo
