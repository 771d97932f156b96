#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "lib/app_handle.h"
#include "lib/app_states.h"

namespace tavelo::testing {

// Stands in for the shell: records window requests and events.
class FakeApp final : public AppHandle {
 public:
  void show_main_window() override { ++show_count; }
  void emit_event(std::string_view event, const Json& payload) override {
    std::lock_guard lock(mutex_);
    events.emplace_back(std::string(event), payload);
  }
  AppStates& states() override { return states_; }

  std::atomic<int> show_count{0};
  std::vector<std::pair<std::string, Json>> events;

 private:
  std::mutex mutex_;
  AppStates states_;
};

}  // namespace tavelo::testing
