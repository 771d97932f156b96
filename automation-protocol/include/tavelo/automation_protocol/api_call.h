#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace tavelo::automation_protocol {

// One call of the workspace API.
struct ApiCall {
  std::string method;   // "GET", "POST", "PUT" or "DELETE"
  std::string path;     // absolute, with its query string
  nlohmann::json body;  // an object for writes, null for reads

  // As a JSON value, whose keys come out as "body", "method", "path".
  [[nodiscard]] nlohmann::json serialize() const;

  bool operator==(const ApiCall&) const = default;
};

}  // namespace tavelo::automation_protocol
