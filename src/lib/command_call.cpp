/*
 * Looks up a command's arguments in its JSON payload and words the failures; a bytes payload
 * throws, since it has no keys.
 */
#include "lib/command_call.h"

namespace tavelo {

const Json* CommandCall::find(std::string_view key) const {
  if (std::holds_alternative<RawBytes>(request_.payload)) {
    throw ArgumentError(invalid(key, "command " + name() + " expected a value for key " +
                                         std::string(key) +
                                         " but the IPC call used a bytes payload"));
  }
  const Json& args = std::get<Json>(request_.payload);
  // Counts as an absent key, so an optional argument becomes empty and others report it missing.
  if (!args.is_object()) return nullptr;
  auto it = args.find(key);
  return it == args.end() ? nullptr : &*it;
}

std::string CommandCall::invalid(std::string_view key, const std::string& reason) const {
  return "invalid args `" + std::string(key) + "` for command `" + name() + "`: " + reason;
}

}  // namespace tavelo
