/*
 * Brings a record given as an object or as an array into object form, so that one reader handles
 * both.
 */
#include "uploads/upload_requests.h"

namespace tavelo::uploads::detail {

Result<Json> record_object(const Json& value, std::string_view record_name,
                           std::initializer_list<std::string_view> keys) {
  const std::string expected = "struct " + std::string(record_name);
  if (value.is_object()) return value;
  if (!value.is_array()) return json::invalid_type(value, expected);
  if (value.size() != keys.size()) {
    return fail("invalid length " + std::to_string(value.size()) + ", expected " + expected +
                " with " + std::to_string(keys.size()) + " elements");
  }
  Json object = Json::object();
  std::size_t i = 0;
  // Keys and values pair by position; the length check above keeps `i` within the array.
  for (auto key : keys) object[std::string(key)] = value[i++];
  return object;
}

}  // namespace tavelo::uploads::detail
