#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"

namespace tavelo::url {

// An absolute URL parsed the way browsers do (the WHATWG URL rules), limited to what the
// program meets: special schemes such as https, and non-special ones such as `tavelo:`.
// Hosts with characters outside ASCII are refused, since no IDNA mapping is done.
struct Url {
  std::string scheme;  // lower case, without ":"
  std::string username;
  std::string password;
  std::optional<std::string> host;    // serialised: lower-case domain, IPv4 dotted, [IPv6]
  std::optional<std::uint16_t> port;  // absent when it is the scheme's default
  std::string path;  // serialised path ("/" at least for special schemes, or an opaque path)
  std::optional<std::string> query;     // without "?"
  std::optional<std::string> fragment;  // without "#"

  [[nodiscard]] bool special() const;
  // The normalised text (the URL's href).
  [[nodiscard]] std::string href() const;
};

// Parses an absolute URL; fails with a short English description of the fault.
[[nodiscard]] Result<Url> parse(std::string_view input);

// The default port of a special scheme.
[[nodiscard]] std::optional<std::uint16_t> default_port(std::string_view scheme);

// Decodes %XX sequences; malformed ones stay as they are.
[[nodiscard]] std::string percent_decode(std::string_view text);

}  // namespace tavelo::url
