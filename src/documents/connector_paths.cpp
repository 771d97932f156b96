/*
 * Decides which paths may be appended to the service origin. A path must first lie textually under
 * one of the two route prefixes, then be free of sequences that could lead elsewhere, and finally
 * still point below the auth prefix after routing if it started there. validate_documents_path
 * narrows this to the documents routes and leaves the rest to validate_connector_path.
 */
#include "documents/connector_paths.h"

#include <algorithm>
#include <array>

#include "url/routed_path.h"

namespace tavelo::documents {

namespace {

// The slash after the prefix is required, so "<prefix>x" is not under it, and neither is the bare
// prefix.
bool is_under(std::string_view path, std::string_view prefix) {
  return path.size() > prefix.size() && path.starts_with(prefix) && path[prefix.size()] == '/';
}

bool is_documents_route(std::string_view path) {
  return path == kDocumentsRoutePrefix || is_under(path, kDocumentsRoutePrefix);
}

// A dot written as %2e reaches the service as ".." once decoded, so it counts as a dot.
bool has_encoded_dot(std::string_view path) {
  for (std::size_t i = 0; i + 2 < path.size(); ++i) {
    if (path[i] == '%' && path[i + 1] == '2' && (path[i + 2] == 'e' || path[i + 2] == 'E')) {
      return true;
    }
  }
  return false;
}

// Judged as the server routes it too: "auth/" or "auth/." reaches the auth prefix itself.
bool routes_to_connector(std::string_view path) {
  const auto routed = url::routed_path(url::path_before_query(path));
  if (!routed) return false;
  // The auth prefix holds three slashes and so three segments. "auth/refresh" routes to four and
  // passes; "auth/." passes the text test but routes to three and is refused.
  const auto auth_depth =
      static_cast<std::size_t>(std::count(kAuthRoutePrefix.begin(), kAuthRoutePrefix.end(), '/'));
  return !is_under(path, kAuthRoutePrefix) || routed->segments.size() > auth_depth;
}

}  // namespace

Result<void> validate_connector_path(std::string_view path) {
  const auto refused = [] { return fail("Der Documents-Connector-Pfad ist nicht erlaubt."); };
  if (!is_documents_route(path) && !is_under(path, kAuthRoutePrefix)) return refused();
  // Searched in the whole text, query included, so even a name such as "a..b" is refused.
  constexpr std::array<std::string_view, 4> kForbidden = {"://", "..", "\\", "#"};
  if (std::any_of(kForbidden.begin(), kForbidden.end(),
                  [path](std::string_view bad) { return path.find(bad) != path.npos; })) {
    return refused();
  }
  if (has_encoded_dot(path) || !routes_to_connector(path)) return refused();
  return {};
}

Result<void> validate_documents_path(std::string_view path) {
  if (!is_documents_route(path)) return fail("Nur Documents-Dateirouten sind erlaubt.");
  return validate_connector_path(path);
}

}  // namespace tavelo::documents
