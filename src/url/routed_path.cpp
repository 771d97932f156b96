#include "url/routed_path.h"

#include <optional>
#include <string_view>

namespace tavelo::url {

namespace {

std::optional<int> hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return std::nullopt;
}

bool is_unreserved(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~';
}

// RFC 3986's reserved characters: escaped, some servers decode them before routing (a "?"
// ending the path there, a "#" cutting it) and others do not.
bool is_reserved(unsigned char c) {
  return c != 0 && std::string_view(":/?#[]@!$&'()*+,;=").find(static_cast<char>(c)) !=
                       std::string_view::npos;
}

// Decodes the escapes of unreserved characters; refuses escapes that would change the split
// into segments or that servers treat inconsistently. Other escapes stay as written. Bytes
// outside ASCII are refused written or escaped: the case-insensitive comparisons of some
// runtimes fold letters such as the long s (U+017F) or the Kelvin sign (U+212A) to ASCII ones,
// so no comparison here could tell which endpoint such a segment reaches.
Result<std::string> decode_segment(std::string_view raw) {
  std::string out;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    const char c = raw[i];
    if (c == ';' || c == '\\') return fail("a path segment holds a parameter or backslash");
    if (static_cast<unsigned char>(c) >= 0x80) return fail("a path segment holds non-ASCII text");
    if (c != '%') {
      out.push_back(c);
      continue;
    }
    const auto high = i + 2 < raw.size() ? hex_value(raw[i + 1]) : std::nullopt;
    const auto low = high ? hex_value(raw[i + 2]) : std::nullopt;
    if (!low) return fail("a path holds a malformed escape");
    const auto byte = static_cast<unsigned char>(*high * 16 + *low);
    // An escaped "%" is a second layer of escapes, which a server that decodes twice resolves.
    if (is_reserved(byte) || byte == '%' || byte == '\\' || byte < 0x20 || byte >= 0x7F)
      return fail("a path holds an escape that servers resolve differently");
    if (is_unreserved(byte)) {
      out.push_back(static_cast<char>(byte));
    } else {
      out.append(raw.substr(i, 3));
    }
    i += 2;
  }
  // Some servers trim a blank at a segment's end before routing.
  if (out.ends_with(' ') || out.ends_with("%20"))
    return fail("a path segment ends in a blank that servers resolve differently");
  return out;
}

}  // namespace

Result<RoutedPath> routed_path(std::string_view path) {
  if (!path.starts_with('/')) return fail("a path must start with \"/\"");
  RoutedPath routed;
  std::string_view rest = path.substr(1);
  if (rest.ends_with('/')) {
    routed.trailing_slash = true;
    rest.remove_suffix(1);
  }
  if (rest.empty()) return routed;
  for (;;) {
    const auto slash = rest.find('/');
    auto segment = decode_segment(rest.substr(0, slash));
    if (!segment) return segment.failure();
    if (segment->empty() || *segment == "." || *segment == "..")
      return fail("a path holds an empty or dot segment");
    routed.segments.push_back(std::move(segment).value());
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  return routed;
}

std::string_view path_before_query(std::string_view target) {
  return target.substr(0, target.find_first_of("?#"));
}

}  // namespace tavelo::url
