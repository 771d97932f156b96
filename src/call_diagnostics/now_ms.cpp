/*
 * Turns the system clock into unsigned milliseconds. A negative count would wrap to a huge value
 * in the cast, so it becomes 0.
 */
#include "call_diagnostics/now_ms.h"

#include <chrono>

namespace tavelo::call_diagnostics {

std::uint64_t now_ms() {
  const auto since_epoch = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::system_clock::now().time_since_epoch());
  return since_epoch.count() < 0 ? 0 : static_cast<std::uint64_t>(since_epoch.count());
}

}  // namespace tavelo::call_diagnostics
