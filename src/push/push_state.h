#pragma once

#include <memory>

#include "push/click_queue.h"
#include "push/notifier_access.h"

namespace tavelo::push {

// Local notifications and their clicks. The queue exists from the start, so the notifier the
// shell installs can feed it; without a notifier every notification command reports the
// service as unavailable.
struct PushState {
  std::shared_ptr<ClickQueue> clicks = std::make_shared<ClickQueue>();
  // Installed once at start-up, before any command runs; read-only afterwards.
  std::shared_ptr<const NotifierAccess> notifier;
};

}  // namespace tavelo::push
