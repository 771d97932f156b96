#pragma once

#include <QMetaObject>
#include <QObject>
#include <functional>
#include <mutex>

namespace tavelo::shell {

// Calls queued from any thread to run on the main thread in the target's context, until the
// target closes the queue on its way out: a reply or an event from work that outlives the
// shell (a late task, an opener's thread) then lands nowhere instead of in a freed object.
class MainThreadQueue {
 public:
  explicit MainThreadQueue(QObject* target) : target_(target) {}

  // Any thread.
  void post(std::function<void()> work) {
    std::lock_guard lock(mutex_);
    if (target_) QMetaObject::invokeMethod(target_, std::move(work), Qt::QueuedConnection);
  }

  // Main thread, before the target goes. Calls queued already go with the target.
  void close() {
    std::lock_guard lock(mutex_);
    target_ = nullptr;
  }

 private:
  std::mutex mutex_;
  QObject* target_;
};

}  // namespace tavelo::shell
