#pragma once

#include <string>
#include <string_view>

namespace tavelo::automation_protocol {

// Appends one name or value in application/x-www-form-urlencoded form (URL Standard): a space
// becomes "+", bytes other than ASCII alphanumerics and "*-._" become upper-case percent escapes.
void append_form_encoded(std::string& out, std::string_view text);

}  // namespace tavelo::automation_protocol
