#pragma once

#include <chrono>
#include <memory>
#include <optional>

#include "async/net.h"
#include "push/notifier.h"

namespace tavelo::push {

// A notifier whose calls run on the blocking pool, awaited from a task. An empty optional
// means the pool job itself failed (it threw); each command has its own text for that.
class NotifierAccess {
 public:
  NotifierAccess(std::shared_ptr<Notifier> notifier, async::Executor blocking)
      : notifier_(std::move(notifier)), blocking_(std::move(blocking)) {}

  [[nodiscard]] async::Task<std::optional<Result<void>>> post(NotificationRequest request) const;
  [[nodiscard]] async::Task<std::optional<ServiceStatus>> status(
      std::chrono::milliseconds timeout) const;

 private:
  std::shared_ptr<Notifier> notifier_;
  async::Executor blocking_;
};

}  // namespace tavelo::push
