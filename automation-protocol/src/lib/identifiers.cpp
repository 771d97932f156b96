/*
 * Decides which ids may be placed into paths: 1 to 128 ASCII letters, digits, underscores or
 * hyphens, with two reserved names barred for file ids.
 */
#include <algorithm>

#include "tavelo/automation_protocol/messages.h"
#include "tavelo/automation_protocol/rules.h"
#include "text_compare.h"

namespace tavelo::automation_protocol {
namespace {

bool is_identifier_byte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '-';
}

}  // namespace

Result<void> id(std::string_view text) noexcept {
  if (text.empty() || text.size() > 128 ||
      !std::all_of(text.begin(), text.end(), is_identifier_byte)) {
    return fail(std::string(messages::identifier));
  }
  return {};
}

// The reserved names satisfy the identifier rule themselves, so they need this separate test;
// Folders is refused just like folders.
Result<void> exact_file_id(std::string_view text) noexcept {
  if (equals_ignoring_ascii_case(text, "folders") ||
      equals_ignoring_ascii_case(text, "quarantine")) {
    return fail(std::string(messages::reserved_file_id));
  }
  return id(text);
}

}  // namespace tavelo::automation_protocol
