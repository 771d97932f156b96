/*
 * Escapes text for query strings byte by byte, so a multi-byte UTF-8 character becomes several
 * escapes.
 */
#include "form_encoding.h"

namespace tavelo::automation_protocol {
namespace {

bool passes_unescaped(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '*' ||
         c == '-' || c == '.' || c == '_';
}

}  // namespace

void append_form_encoded(std::string& out, std::string_view text) {
  static constexpr char hex[] = "0123456789ABCDEF";
  for (const char ch : text) {
    // A plain char may be negative from 0x80 up, and the shift below would then index outside hex.
    // As unsigned, byte 0xC3 gives digits 12 and 3, so %C3.
    const auto c = static_cast<unsigned char>(ch);
    if (passes_unescaped(c)) {
      out += ch;
    } else if (c == ' ') {
      out += '+';
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 0x0F];
    }
  }
}

}  // namespace tavelo::automation_protocol
