#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <string_view>

#include "common/result.h"

namespace tavelo::automation_protocol {

// Containers may nest this deep; one more level refuses the document.
inline constexpr std::size_t max_json_depth = 127;

// One JSON document with nothing but white space around it, no byte-order mark, no repeated
// key and no deeper nesting than max_json_depth. Integers keep their signedness and floats stay
// floats, so readers can tell 1 from 1.0.
[[nodiscard]] Result<nlohmann::json> parse_strict_json(std::string_view text) noexcept;

}  // namespace tavelo::automation_protocol
