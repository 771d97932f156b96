#pragma once

#include <nlohmann/json.hpp>

namespace tavelo {

// Free-form objects: keys come out in ascending byte order at every level.
using Json = nlohmann::json;

// Records: fields keep the order in which they were written.
using OrderedJson = nlohmann::ordered_json;

}  // namespace tavelo
