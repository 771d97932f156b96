/*
 * Collects notification clicks under a mutex and hands them over in one batch.
 */
#include "push/click_queue.h"

#include <utility>

namespace tavelo::push {

void ClickQueue::push_click(const Json& user_info) {
  if (!user_info.is_object()) return;
  Json event = user_info;
  // Replaces any activation value that user_info already carried.
  event["activation"] = "clicked";
  std::lock_guard lock(mutex_);
  // With 256 events queued, the next click pushes out the oldest.
  if (events_.size() == kCapacity) events_.pop_front();
  events_.push_back(std::move(event));
}

std::vector<Json> ClickQueue::take() {
  std::deque<Json> taken;
  {
    std::lock_guard lock(mutex_);
    // Swapping keeps the lock short; the events are moved into the vector after it is released.
    taken.swap(events_);
  }
  return {std::make_move_iterator(taken.begin()), std::make_move_iterator(taken.end())};
}

}  // namespace tavelo::push
