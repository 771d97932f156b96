#include "tavelo/automation_protocol/request.h"

namespace tavelo::automation_protocol {

bool Envelope::token_matches(std::string_view expected) const noexcept {
  // The length of an issued token is no secret; its bytes are compared without early exit.
  if (token.size() != expected.size()) return false;
  unsigned char difference = 0;
  for (std::size_t i = 0; i < token.size(); ++i) {
    difference |= static_cast<unsigned char>(token[i] ^ expected[i]);
  }
  return difference == 0;
}

}  // namespace tavelo::automation_protocol
