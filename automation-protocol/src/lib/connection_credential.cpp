/*
 * Writes the credential as compact JSON; ordered_json keeps the insertion order, and invalid UTF-8
 * is replaced instead of making dump throw.
 */
#include "tavelo/automation_protocol/connection_credential.h"

#include <nlohmann/json.hpp>

namespace tavelo::automation_protocol {

std::string ConnectionCredential::serialize() const {
  nlohmann::ordered_json value;
  value["port"] = port;
  value["token"] = token;
  value["workspaceId"] = workspace_id;
  value["expiresAtUnix"] = expires_at_unix;
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace tavelo::automation_protocol
