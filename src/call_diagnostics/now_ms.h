#pragma once

#include <cstdint>
#include <functional>

namespace tavelo::call_diagnostics {

// Wall-clock milliseconds since the Unix epoch, truncated; 0 for a clock set before it.
[[nodiscard]] std::uint64_t now_ms();

using Clock = std::function<std::uint64_t()>;

}  // namespace tavelo::call_diagnostics
