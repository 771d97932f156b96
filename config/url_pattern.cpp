/*
 * Splits URLs into parts with libcurl and matches them against patterns that allow "*" in the path
 * alone. A pattern is parsed once by UrlPattern::parse, a URL by parse_url, and matches then
 * compares the two part by part. Both sides lower their scheme and host first, which is what makes
 * the plain string comparison work.
 */
#include "config/url_pattern.h"

#include <curl/curl.h>

#include <algorithm>
#include <memory>

namespace tavelo::config {
namespace {

struct CurlUrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
using CurlUrl = std::unique_ptr<CURLU, CurlUrlDeleter>;

// Copies the part out so that libcurl's buffer can be freed here; a part the URL lacks gives
// nullopt.
std::optional<std::string> get_part(CURLU* url, CURLUPart part, unsigned int flags = 0) {
  char* value = nullptr;
  if (curl_url_get(url, part, &value, flags) != CURLUE_OK || value == nullptr) return std::nullopt;
  std::string copy(value);
  curl_free(value);
  return copy;
}

std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) {
    return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  });
  return text;
}

bool plain_ascii(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](unsigned char c) { return c > 0x20 && c < 0x7f && c != '\\'; });
}

bool is_host_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

}  // namespace

Result<ParsedUrl> parse_url(std::string_view text) {
  if (!plain_ascii(text)) return fail("The URL contains characters that are not allowed.");
  const auto colon = text.find(':');
  if (colon == std::string_view::npos || text.substr(colon + 1, 2) != "//" ||
      text.substr(colon + 3, 1) == "/" || colon + 3 >= text.size()) {
    return fail("The URL is not an absolute URL with an authority.");
  }

  CurlUrl url(curl_url());
  if (!url) return fail("The URL could not be parsed.");
  const std::string owned(text);
  // The flag lets libcurl parse schemes it cannot transfer, such as the program's own.
  if (curl_url_set(url.get(), CURLUPART_URL, owned.c_str(), CURLU_NON_SUPPORT_SCHEME) !=
      CURLUE_OK) {
    return fail("The URL could not be parsed.");
  }

  ParsedUrl parsed;
  parsed.scheme = lower(get_part(url.get(), CURLUPART_SCHEME).value_or(""));
  parsed.has_userinfo =
      get_part(url.get(), CURLUPART_USER).has_value() ||
      get_part(url.get(), CURLUPART_PASSWORD).has_value() ||
      owned.substr(0, owned.find_first_of("/?#", colon + 3)).find('@') != std::string::npos;
  parsed.host = lower(get_part(url.get(), CURLUPART_HOST).value_or(""));
  if (parsed.host.empty()) return fail("The URL has no host.");
  if (auto port = get_part(url.get(), CURLUPART_PORT, CURLU_NO_DEFAULT_PORT)) {
    parsed.port = std::stoi(*port);
  }
  parsed.path = get_part(url.get(), CURLUPART_PATH).value_or("/");
  return parsed;
}

Result<UrlPattern> UrlPattern::parse(std::string_view pattern) {
  UrlPattern result;
  result.text_ = std::string(pattern);
  const auto scheme_end = pattern.find("://");
  if (scheme_end == std::string_view::npos || scheme_end == 0) {
    return fail("URL pattern without a scheme: " + result.text_);
  }
  result.scheme_ = lower(std::string(pattern.substr(0, scheme_end)));
  auto rest = pattern.substr(scheme_end + 3);
  const auto path_start = rest.find('/');
  auto authority = rest.substr(0, path_start);
  // A pattern without a path covers the root page alone, not the whole host.
  result.path_glob_ =
      path_start == std::string_view::npos ? "/" : std::string(rest.substr(path_start));
  if (const auto colon = authority.find(':'); colon != std::string_view::npos) {
    const auto port = authority.substr(colon + 1);
    // Five digits at most keep std::stoi below from overflowing.
    if (port.empty() || port.size() > 5 ||
        !std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      return fail("URL pattern with an invalid port: " + result.text_);
    }
    result.port_ = std::stoi(std::string(port));
    authority = authority.substr(0, colon);
  }
  result.host_ = lower(std::string(authority));
  // "*" is no host character, so a pattern cannot stand for several hosts.
  if (result.host_.empty() ||
      !std::all_of(result.host_.begin(), result.host_.end(), is_host_char)) {
    return fail("URL pattern with an invalid host: " + result.text_);
  }
  return result;
}

bool UrlPattern::matches(const ParsedUrl& url) const {
  // Ports are compared as optionals: a pattern without one matches a URL whose port is absent or
  // the default.
  return !url.has_userinfo && url.scheme == scheme_ && url.host == host_ && url.port == port_ &&
         glob_matches(path_glob_, url.path);
}

bool glob_matches(std::string_view glob, std::string_view text) {
  // Iterative matcher with one backtracking point per star.
  std::size_t g = 0, t = 0, star = std::string_view::npos, resume = 0;
  while (t < text.size()) {
    if (g < glob.size() && glob[g] == '*') {
      star = g++;
      resume = t;
    } else if (g < glob.size() && glob[g] == text[t]) {
      ++g;
      ++t;
    } else if (star != std::string_view::npos) {
      // The latest star takes one more character and matching restarts behind it. With "/a*b" and
      // "/axbb" the star takes nothing, then "x", then "xb", before the final "b" fits.
      g = star + 1;
      t = ++resume;
    } else {
      return false;
    }
  }
  while (g < glob.size() && glob[g] == '*') ++g;
  // Anything but stars left in the glob means that the text ended too early.
  return g == glob.size();
}

}  // namespace tavelo::config
