#pragma once

#include <cstddef>
#include <deque>
#include <mutex>
#include <vector>

#include "json/json.h"

namespace tavelo::push {

// Clicks on notifications, kept until the front end takes them. Any thread.
class ClickQueue {
 public:
  // Enough for every click a user makes between two polls of the front end; beyond it the
  // oldest clicks go first, so a queue nobody drains cannot grow without bound.
  static constexpr std::size_t kCapacity = 256;

  // Queues `user_info` (a JSON object) with `activation` "clicked"; anything else is ignored.
  void push_click(const Json& user_info);

  // The queued events in click order; the queue is empty afterwards.
  [[nodiscard]] std::vector<Json> take();

 private:
  std::mutex mutex_;
  std::deque<Json> events_;
};

}  // namespace tavelo::push
