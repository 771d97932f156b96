#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "call_diagnostics/binding.h"
#include "call_diagnostics/sample.h"

namespace tavelo::call_diagnostics {

inline constexpr std::string_view schema_version = "tavelo-desktop-call-diagnostics/v1";

// The lines of "native-media.jsonl": compact JSON, keys in ascending byte order at every
// level, each ending in "\n".
[[nodiscard]] std::string header_line(const Binding& binding, std::uint64_t observed_at_ms);
[[nodiscard]] std::string sample_line(const Sample& sample, std::uint64_t observed_at_ms);

}  // namespace tavelo::call_diagnostics
