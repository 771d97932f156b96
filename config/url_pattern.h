#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"

namespace tavelo::config {

// A URL as the browser will see it: scheme and host in lower case, the default port dropped.
struct ParsedUrl {
  std::string scheme;
  bool has_userinfo = false;
  std::string host;
  std::optional<int> port;
  std::string path;
};

// Parses an absolute "scheme://host/..." URL. Text a browser would read differently from this
// parser (white space, control characters, backslashes, non-ASCII, a missing or empty authority)
// is refused rather than guessed at.
[[nodiscard]] Result<ParsedUrl> parse_url(std::string_view text);

// "scheme://host[:port]/path" where the path may hold "*" for any run of characters. Scheme,
// host and port are compared exactly on the parsed URL, never as a text prefix.
class UrlPattern {
 public:
  [[nodiscard]] static Result<UrlPattern> parse(std::string_view pattern);

  [[nodiscard]] bool matches(const ParsedUrl& url) const;
  [[nodiscard]] const std::string& text() const { return text_; }

 private:
  std::string text_;
  std::string scheme_;
  std::string host_;
  std::optional<int> port_;
  std::string path_glob_;
};

// "*" matches any run of characters, every other character itself.
[[nodiscard]] bool glob_matches(std::string_view glob, std::string_view text);

}  // namespace tavelo::config
