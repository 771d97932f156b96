/*
 * Parses an absolute URL into normalised parts and joins such parts back into text. Parsing cleans
 * the input, reads the scheme, cuts off fragment and query, and then picks a route by scheme and
 * leading slashes. The scheme has to come first, because it decides whether a backslash separates,
 * how the query is escaped, how the host is read and which port is dropped as the default. The
 * parts are stored already escaped, so building the text is plain joining. The first failure ends
 * the parse, and no partial URL is returned.
 */
#include "url/url.h"

#include <algorithm>
#include <charconv>
#include <vector>

#include "url/host.h"
#include "url/percent_encoding.h"

namespace tavelo::url {

namespace {

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; }

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), lower);
  return out;
}

// Compares exactly, so the scheme must already be in lower case.
bool is_special_scheme(std::string_view scheme) {
  return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" ||
         scheme == "ftp" || scheme == "file";
}

// Leading and trailing C0 controls and spaces go; tabs and newlines anywhere go.
std::string clean_input(std::string_view input) {
  // Without the cast, bytes from 0x80 up would be negative where char is signed, and would be
  // trimmed as well.
  const auto c0_or_space = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
  while (!input.empty() && c0_or_space(input.front())) input.remove_prefix(1);
  while (!input.empty() && c0_or_space(input.back())) input.remove_suffix(1);
  std::string out;
  out.reserve(input.size());
  for (char c : input) {
    if (c != '\t' && c != '\n' && c != '\r') out += c;
  }
  return out;
}

bool is_single_dot(std::string_view segment) {
  return segment == "." || ascii_lower(segment) == "%2e";
}

bool is_double_dot(std::string_view segment) {
  const std::string s = ascii_lower(segment);
  return s == ".." || s == ".%2e" || s == "%2e." || s == "%2e%2e";
}

bool is_windows_drive_letter(std::string_view segment) {
  return segment.size() == 2 && is_alpha(segment[0]) && (segment[1] == ':' || segment[1] == '|');
}

// Splits a hierarchical path into segments and resolves "." and ".." as browsers do.
std::string parse_path(std::string_view input, bool special, bool file) {
  // A non-special URL may have an empty path. A special one gets "/", because its empty input
  // still runs the loop once and pushes an empty segment.
  if (!special && input.empty()) return {};
  std::vector<std::string> segments;
  if (special && !input.empty() && (input.front() == '/' || input.front() == '\\')) {
    input.remove_prefix(1);
  } else if (!special && !input.empty() && input.front() == '/') {
    input.remove_prefix(1);
  }
  std::size_t start = 0;
  const auto is_separator = [special](char c) { return c == '/' || (special && c == '\\'); };
  // Runs one step past the end so that the last segment is handled like the others.
  for (std::size_t i = 0; i <= input.size(); ++i) {
    if (i < input.size() && !is_separator(input[i])) continue;
    const std::string_view segment = input.substr(start, i - start);
    const bool last = i == input.size();
    if (is_double_dot(segment)) {
      // At the root ".." has nothing to drop and is ignored. In a file URL a lone drive letter
      // stays too, so "/C:/.." gives "/C:/".
      if (!segments.empty() &&
          !(file && segments.size() == 1 && is_windows_drive_letter(segments.front()))) {
        segments.pop_back();
      }
      // A final dot segment stands for a directory, so an empty segment keeps the trailing slash:
      // "/a/b/.." becomes "/a/".
      if (last) segments.emplace_back();
    } else if (is_single_dot(segment)) {
      if (last) segments.emplace_back();
    } else {
      segments.push_back(percent_encode(segment, EncodeSet::path));
    }
    start = i + 1;
  }
  std::string out;
  for (const auto& segment : segments) {
    out += '/';
    out += segment;
  }
  return out;
}

Result<std::optional<std::uint16_t>> parse_port(std::string_view text, std::string_view scheme) {
  if (text.empty()) return std::optional<std::uint16_t>();
  if (!std::all_of(text.begin(), text.end(), is_digit)) return fail("invalid port");
  unsigned long value = 0;
  for (char c : text) {
    value = value * 10 + static_cast<unsigned long>(c - '0');
    // Tested after each digit, so a long run of digits cannot overflow value.
    if (value > 65535) return fail("invalid port");
  }
  const auto port = static_cast<std::uint16_t>(value);
  // For a scheme without a default the left side is empty and equals no number, so the port is
  // kept.
  if (default_port(scheme) == port) return std::optional<std::uint16_t>();
  return std::optional<std::uint16_t>(port);
}

// Reads "userinfo@host:port" into the URL.
Result<void> parse_authority(std::string_view authority, Url& url, bool special) {
  // The last "@" ends the userinfo, and earlier ones belong to it: "a@b@host" has the user name
  // "a%40b" and the host "host".
  const auto at = authority.rfind('@');
  if (at != std::string_view::npos) {
    const std::string_view userinfo = authority.substr(0, at);
    // The first colon ends the user name; later ones belong to the password and are escaped.
    const auto colon = userinfo.find(':');
    url.username = percent_encode(userinfo.substr(0, colon), EncodeSet::userinfo);
    if (colon != std::string_view::npos) {
      url.password = percent_encode(userinfo.substr(colon + 1), EncodeSet::userinfo);
    }
    authority.remove_prefix(at + 1);
  }
  // The port starts at the last ":" that is not inside brackets.
  std::string_view host_text = authority;
  std::string_view port_text;
  bool inside_brackets = false;
  // Stops at the first colon outside brackets. "h:1:2" therefore has the port text "1:2", which
  // parse_port refuses, while the colons inside "[::1]:80" are passed over.
  for (std::size_t i = 0; i < authority.size(); ++i) {
    if (authority[i] == '[') inside_brackets = true;
    if (authority[i] == ']') inside_brackets = false;
    if (authority[i] == ':' && !inside_brackets) {
      host_text = authority.substr(0, i);
      port_text = authority.substr(i + 1);
      break;
    }
  }
  if (host_text.empty()) {
    if (special) return fail("missing host");
    if (at != std::string_view::npos || !port_text.empty()) return fail("missing host");
    url.host = std::string();
    return {};
  }
  auto host =
      special ? detail::parse_special_host(host_text) : detail::parse_opaque_host(host_text);
  if (!host) return host.failure();
  url.host = std::move(host).value();
  // Needs url.scheme to be set already, since the default port depends on it.
  auto port = parse_port(port_text, url.scheme);
  if (!port) return port.failure();
  url.port = *port;
  return {};
}

}  // namespace

bool Url::special() const { return is_special_scheme(scheme); }

std::optional<std::uint16_t> default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return std::nullopt;
}

std::string Url::href() const {
  std::string out = scheme + ":";
  if (host) {
    out += "//";
    if (!username.empty() || !password.empty()) {
      out += username;
      if (!password.empty()) out += ":" + password;
      out += '@';
    }
    out += *host;
    if (port) out += ":" + std::to_string(*port);
  } else if (path.size() > 1 && path[0] == '/' && path[1] == '/') {
    // Without a host, a path starting with "//" would be read back as an authority. Writing "/."
    // first prevents this: the path "//x" gives "tavelo:/.//x", which parses to the same path.
    out += "/.";
  }
  out += path;
  // Tests presence and not content, so an empty query keeps its "?".
  if (query) out += "?" + *query;
  if (fragment) out += "#" + *fragment;
  return out;
}

Result<Url> parse(std::string_view raw) {
  const std::string input = clean_input(raw);
  std::string_view rest = input;

  // Digits are accepted later in a scheme but not at its start, so "1x:y" is refused.
  if (rest.empty() || !is_alpha(rest.front())) return fail("relative URL without a base");
  std::size_t colon = 0;
  while (colon < rest.size() && (is_alpha(rest[colon]) || is_digit(rest[colon]) ||
                                 rest[colon] == '+' || rest[colon] == '-' || rest[colon] == '.')) {
    ++colon;
  }
  if (colon == rest.size() || rest[colon] != ':') return fail("relative URL without a base");

  Url url;
  url.scheme = ascii_lower(rest.substr(0, colon));
  rest.remove_prefix(colon + 1);
  const bool special = url.special();
  const bool file = url.scheme == "file";

  // Fragment and query are split off first; neither can hold the other's delimiter first.
  if (const auto hash = rest.find('#'); hash != std::string_view::npos) {
    url.fragment = percent_encode(rest.substr(hash + 1), EncodeSet::fragment);
    rest = rest.substr(0, hash);
  }
  // The fragment is gone by now, so "a:b#c?d" has the fragment "c?d" and no query.
  if (const auto question = rest.find('?'); question != std::string_view::npos) {
    url.query = percent_encode(rest.substr(question + 1),
                               special ? EncodeSet::special_query : EncodeSet::query);
    rest = rest.substr(0, question);
  }

  const auto is_slash = [special](char c) { return c == '/' || (special && c == '\\'); };
  if (special && !file) {
    // Any number of slashes (or backslashes) may stand before the authority.
    while (!rest.empty() && is_slash(rest.front())) rest.remove_prefix(1);
    std::size_t end = 0;
    while (end < rest.size() && !is_slash(rest[end])) ++end;
    if (auto authority = parse_authority(rest.substr(0, end), url, true); !authority) {
      return authority.failure();
    }
    url.path = parse_path(rest.substr(end), true, false);
    if (url.path.empty()) url.path = "/";
    return url;
  }

  if (rest.size() >= 2 && is_slash(rest[0]) && is_slash(rest[1])) {
    rest.remove_prefix(2);
    std::size_t end = 0;
    while (end < rest.size() && !is_slash(rest[end])) ++end;
    const std::string_view authority = rest.substr(0, end);
    if (file) {
      // A file URL takes neither userinfo nor a port, so parse_authority is bypassed and their
      // delimiters are refused here.
      if (authority.find('@') != std::string_view::npos ||
          authority.find(':') != std::string_view::npos) {
        return fail("invalid file host");
      }
      if (authority.empty()) {
        url.host = std::string();
      } else {
        auto host = detail::parse_special_host(authority);
        if (!host) return host.failure();
        url.host = *host == "localhost" ? std::string() : std::move(host).value();
      }
    } else if (auto parsed = parse_authority(authority, url, false); !parsed) {
      return parsed.failure();
    }
    url.path = parse_path(rest.substr(end), special, file);
    if (special && url.path.empty()) url.path = "/";
    return url;
  }

  // Fewer than two slashes follow the scheme here: "file:/x" and "file:x" both give the path "/x".
  if (file) {
    url.host = std::string();
    url.path = parse_path(rest, true, true);
    if (url.path.empty()) url.path = "/";
    return url;
  }
  // url.host stays absent on this route and the next, which is how they differ from a URL with an
  // empty host.
  if (!rest.empty() && rest.front() == '/') {
    url.path = parse_path(rest, false, false);
    return url;
  }
  // An opaque path, as in "mailto:someone" or "tavelo:open".
  url.path = percent_encode(rest, EncodeSet::c0_control);
  return url;
}

}  // namespace tavelo::url
