#pragma once

#include <string>

namespace tavelo::call_diagnostics {

// A source commit in the form the binding file carries, mixed case on purpose.
inline const std::string kCommit = "0123456789abcdef0123456789ABCDEF01234567";

}  // namespace tavelo::call_diagnostics
