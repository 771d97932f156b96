/*
 * Finds response headers by name and checks request header names and values character by
 * character, with ASCII rules that do not depend on the locale.
 */
#include "http/request.h"

#include <algorithm>
#include <cstring>

namespace tavelo::http {

namespace {

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; }

bool equal_ignoring_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [](char x, char y) { return lower(x) == lower(y); });
}

}  // namespace

std::optional<std::string_view> Response::header(std::string_view name) const {
  for (const auto& h : headers) {
    if (equal_ignoring_case(h.name, name)) return std::string_view(h.value);
  }
  return std::nullopt;
}

bool is_token(std::string_view text) {
  if (text.empty()) return false;
  return std::all_of(text.begin(), text.end(), [](char c) {
    // strchr also finds the terminating NUL, so without the test before it a NUL byte would pass
    // as a token character.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           (c != '\0' && std::strchr("!#$%&'*+-.^_`|~", c) != nullptr);
  });
}

Result<void> check_header(const Header& header) {
  if (!is_token(header.name)) return fail("invalid HTTP header name");
  for (char ch : header.value) {
    // Where char is signed, bytes from 0x80 up are negative and would be refused as control
    // characters; as unsigned values they pass.
    const auto c = static_cast<unsigned char>(ch);
    if ((c < 0x20 && c != '\t') || c == 0x7F) {
      return fail("invalid HTTP header value for " + header.name);
    }
  }
  return {};
}

}  // namespace tavelo::http
