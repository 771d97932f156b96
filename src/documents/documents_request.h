#pragma once

#include <optional>
#include <string>

#include "auth/mobile_api.h"
#include "json/json.h"

namespace tavelo::documents {

// The front end's call to a documents route: the same shape as the mobile API's request.
struct DocumentsRequest {
  std::string method;
  std::string path;
  std::optional<Json> body;  // absent and null both send no body
};

}  // namespace tavelo::documents

namespace tavelo::json {

template <>
struct FromJson<documents::DocumentsRequest> {
  static Result<documents::DocumentsRequest> read(const Json& value) {
    auto record = read_request_record(value, "DocumentsRequest");
    if (!record) return record.failure();
    return documents::DocumentsRequest{std::move(record->method), std::move(record->path),
                                       std::move(record->body)};
  }
};

}  // namespace tavelo::json
