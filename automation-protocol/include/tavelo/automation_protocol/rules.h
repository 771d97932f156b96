#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/result.h"
#include "tavelo/automation_protocol/capability.h"
#include "tavelo/automation_protocol/page.h"

namespace tavelo::automation_protocol {

using QueryPairs = std::vector<std::pair<std::string_view, std::string_view>>;

// 1 to 128 ASCII letters, digits, "_" or "-".
[[nodiscard]] Result<void> id(std::string_view text) noexcept;
// The identifier rule, and not one of the reserved routes "folders" and "quarantine".
[[nodiscard]] Result<void> exact_file_id(std::string_view text) noexcept;
// The relative path, "?" and the form-encoded "limit", "cursor" and extra pairs.
[[nodiscard]] Result<std::string> paged(std::string_view relative_path, const Page& page,
                                        const QueryPairs& extra = {}) noexcept;
// The capability a raw read path needs, or why the path is refused.
[[nodiscard]] Result<Capability> raw_capability(std::string_view path) noexcept;

}  // namespace tavelo::automation_protocol
