#include "lib/teardown.h"

namespace tavelo {

void tear_down(std::unique_ptr<async::Runtime> runtime, std::unique_ptr<AppStates> states,
               const std::function<void()>& release, std::chrono::steady_clock::duration grace) {
  if (runtime) runtime->shutdown(grace);
  if (release) release();
  states.reset();
  runtime.reset();
}

}  // namespace tavelo
