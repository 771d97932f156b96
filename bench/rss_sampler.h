#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace tavelo::bench {

// VmRSS of this process in bytes, 0 when /proc cannot tell.
inline std::uint64_t resident_bytes() {
  std::FILE* status = std::fopen("/proc/self/status", "r");
  if (!status) return 0;
  char line[256];
  std::uint64_t kib = 0;
  while (std::fgets(line, sizeof line, status)) {
    if (std::strncmp(line, "VmRSS:", 6) == 0) {
      kib = std::strtoull(line + 6, nullptr, 10);
      break;
    }
  }
  std::fclose(status);
  return kib * 1024;
}

// Samples VmRSS every 10 ms on its own thread from construction until stop(), so a short
// peak between two reads of the caller is still seen. The baseline is the sampling thread's
// first read, so that its own stack and allocations are not counted as growth.
class RssSampler {
 public:
  RssSampler() {
    thread_ = std::thread([this] {
      const auto first = resident_bytes();
      baseline_.store(first);
      peak_.store(first);
      started_.store(true);
      while (!stop_.load()) {
        note(resident_bytes());
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    });
    while (!started_.load()) std::this_thread::yield();
  }
  ~RssSampler() { stop(); }
  RssSampler(const RssSampler&) = delete;
  RssSampler& operator=(const RssSampler&) = delete;

  void stop() {
    if (!thread_.joinable()) return;
    stop_.store(true);
    thread_.join();
    note(resident_bytes());
  }

  [[nodiscard]] std::uint64_t baseline() const { return baseline_.load(); }
  [[nodiscard]] std::uint64_t peak() const { return peak_.load(); }
  [[nodiscard]] std::uint64_t growth() const {
    const auto top = peak();
    const auto base = baseline();
    return top > base ? top - base : 0;
  }

 private:
  void note(std::uint64_t now) {
    auto seen = peak_.load();
    while (now > seen && !peak_.compare_exchange_weak(seen, now)) {
    }
  }

  std::atomic<std::uint64_t> baseline_{0};
  std::atomic<std::uint64_t> peak_{0};
  std::atomic<bool> started_{false};
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace tavelo::bench
