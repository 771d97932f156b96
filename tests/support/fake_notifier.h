#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "async/runtime.h"
#include "push/notifier.h"
#include "push/push_state.h"

namespace tavelo::testing {

// A notification service in memory: records what is posted and lets a test click it.
class FakeNotifier final : public push::Notifier {
 public:
  explicit FakeNotifier(std::shared_ptr<push::ClickQueue> clicks) : clicks_(std::move(clicks)) {}

  Result<void> post(const push::NotificationRequest& request) override {
    std::lock_guard lock(mutex_);
    posted.push_back(request);
    if (post_error) return fail(*post_error);
    return {};
  }
  push::ServiceStatus status(std::chrono::milliseconds) override {
    std::lock_guard lock(mutex_);
    ++status_reads;
    return service;
  }

  // What the service reports when the user clicks the notification shown last.
  void click_last() {
    std::lock_guard lock(mutex_);
    clicks_->push_click(posted.back().user_info);
  }

  std::vector<push::NotificationRequest> posted;
  std::optional<std::string> post_error;
  push::ServiceStatus service = push::ServiceStatus::available;
  int status_reads = 0;

 private:
  std::mutex mutex_;
  std::shared_ptr<push::ClickQueue> clicks_;
};

// Installs a fake notifier into `state`, as the shell installs the real one.
inline std::shared_ptr<FakeNotifier> install_fake_notifier(push::PushState& state,
                                                           async::Runtime& runtime) {
  auto fake = std::make_shared<FakeNotifier>(state.clicks);
  state.notifier = std::make_shared<push::NotifierAccess>(fake, runtime.blocking_executor());
  return fake;
}

}  // namespace tavelo::testing
