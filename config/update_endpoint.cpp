/*
 * Fills in the address of the update feed and decides whether a URL leads to the update host over
 * HTTPS.
 */
#include "config/update_endpoint.h"

#include "config/url_pattern.h"

namespace tavelo::config {
namespace {

void replace_all(std::string& text, std::string_view placeholder, std::string_view value) {
  // The search resumes behind the inserted value, so a value that contains its own placeholder
  // cannot loop for ever.
  for (auto at = text.find(placeholder); at != std::string::npos;
       at = text.find(placeholder, at + value.size())) {
    text.replace(at, placeholder.size(), value);
  }
}

}  // namespace

std::string update_endpoint_url(std::string_view endpoint_template, std::string_view target,
                                std::string_view arch) {
  std::string url(endpoint_template);
  replace_all(url, "{{target}}", target);
  replace_all(url, "{{arch}}", arch);
  return url;
}

Result<void> check_update_url(std::string_view url, std::string_view update_host) {
  auto parsed = parse_url(url);
  // The parser drops the default port, so ":443" passes and ":8443" is refused. It also lowers the
  // host, so update_host must be given in lower case.
  if (!parsed || parsed->scheme != "https" || parsed->has_userinfo || parsed->port ||
      parsed->host != update_host) {
    return fail("The updater only downloads over HTTPS from " + std::string(update_host) +
                ", not from " + std::string(url) + ".");
  }
  return {};
}

}  // namespace tavelo::config
