#pragma once

#include <string>

#include "tavelo/automation_protocol/request.h"

namespace tavelo::automation_protocol::testing {

// A version 1 request in ws_1, the workspace the tests grant.
inline Request request_for(Operation::Variant operation, std::string request_id = "r1") {
  return Request{1, std::move(request_id), "ws_1", Operation{std::move(operation)}, false};
}

// The message of a failed translation, or "" when it produced a call or none.
inline std::string translation_error(const Request& request) {
  const auto call = request.api_call();
  return call ? std::string() : call.error();
}

}  // namespace tavelo::automation_protocol::testing
