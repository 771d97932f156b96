#include "lib/teardown.h"

namespace tavelo {

void tear_down(std::unique_ptr<async::Runtime> runtime, std::unique_ptr<AppStates> states,
               const std::function<void()>& release) {
  if (runtime) runtime->shutdown();
  if (release) release();
  states.reset();
  runtime.reset();
}

}  // namespace tavelo
