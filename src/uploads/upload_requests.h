#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

#include "common/result.h"
#include "json/value_reader.h"

namespace tavelo::uploads::detail {

// The upload records: an object (other keys ignored) or an array of their values in order.
// Turns the array form into the object form, or fails as the argument reader does.
[[nodiscard]] Result<Json> record_object(const Json& value, std::string_view record_name,
                                         std::initializer_list<std::string_view> keys);

}  // namespace tavelo::uploads::detail
