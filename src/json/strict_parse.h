#pragma once

#include <cstddef>
#include <string_view>

#include "common/result.h"
#include "json/json.h"

namespace tavelo::json {

struct StrictOptions {
  std::size_t max_depth = 64;
};

// Parses one JSON document and refuses what a lenient parser lets through: a repeated key in
// any object, a byte-order mark, nesting past `max_depth`, and anything after the document.
// Object keys keep their order so records can be checked field by field.
Result<OrderedJson> parse_strict(std::string_view text, StrictOptions options = {});

}  // namespace tavelo::json
