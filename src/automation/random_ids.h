#pragma once

#include <string>

namespace tavelo::automation {

// 32 bytes from the OS's secure generator as 64 lower-case hex digits.
[[nodiscard]] std::string random_connection_token();

// A random UUID version 4, hyphenated lower case (36 characters).
[[nodiscard]] std::string random_uuid_v4();

}  // namespace tavelo::automation
