/*
 * Makes random identifiers by writing random bytes as lower-case hex, plain for tokens and
 * hyphenated for UUIDs.
 */
#include "automation/random_ids.h"

#include <array>

#include "common/random.h"
#include "common/text.h"

namespace tavelo::automation {

std::string random_connection_token() {
  std::array<unsigned char, 32> bytes;
  fill_random(bytes);
  return hex_lower(bytes);
}

std::string random_uuid_v4() {
  const std::string hex = hex_lower(random_uuid_v4_bytes());
  // Cuts the 32 digits into groups of 8, 4, 4, 4 and 12.
  return hex.substr(0, 8) + '-' + hex.substr(8, 4) + '-' + hex.substr(12, 4) + '-' +
         hex.substr(16, 4) + '-' + hex.substr(20);
}

}  // namespace tavelo::automation
