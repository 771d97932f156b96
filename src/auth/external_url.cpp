/*
 * Trims and parses an address, then passes it to the app's opener only if the scheme, host and
 * credential checks hold.
 */
#include "auth/external_url.h"

#include "auth/unicode_trim.h"
#include "url/url.h"

namespace tavelo::auth {

Result<void> open_external_url(AppHandle& app, std::string_view url) {
  auto parsed = url::parse(trim_unicode_whitespace(url));
  if (!parsed) return fail("Die externe Adresse ist ungültig.");
  // The host is tested for presence before it is dereferenced, and an empty one is refused too.
  if (parsed->scheme != "https" || !parsed->host || parsed->host->empty() ||
      !parsed->username.empty() || !parsed->password.empty()) {
    return fail("Die externe Adresse ist nicht erlaubt.");
  }
  if (auto opened = app.open_url(parsed->href()); !opened) {
    return fail("Die externe Adresse konnte nicht geöffnet werden: " + opened.error());
  }
  return {};
}

}  // namespace tavelo::auth
