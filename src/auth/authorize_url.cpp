/*
 * Builds the sign-in page's address by parsing the configured origin plus a fixed path, then
 * setting a query made of form-encoded name and value pairs.
 */
#include "auth/authorize_url.h"

#include <array>
#include <utility>

#include "auth/form_encoding.h"
#include "url/url.h"

namespace tavelo::auth {

Result<std::string> build_authorize_url(std::string_view web_origin,
                                        const AuthorizeRequest& request) {
  auto page = url::parse(std::string(web_origin) + "/oauth/authorize");
  if (!page) return page.failure();
  const std::array<std::pair<std::string_view, std::string_view>, 6> pairs{{
      {"client_id", kOAuthClientId},
      {"redirect_uri", request.redirect_uri},
      {"state", request.state},
      {"code_challenge", request.code_challenge},
      {"code_challenge_method", "S256"},
      {"installation_id", request.installation_id},
  }};
  std::string query;
  for (const auto& [name, value] : pairs) {
    // The separator goes only between pairs, giving client_id=...&redirect_uri=... with none in
    // front.
    if (!query.empty()) query += '&';
    query += form_urlencode(name) + '=' + form_urlencode(value);
  }
  // Replaces any query that came with the configured origin, and the fragment is dropped likewise.
  page->query = std::move(query);
  page->fragment.reset();
  return page->href();
}

}  // namespace tavelo::auth
