/*
 * Checks workspace ids, methods and paths before they go into a request, and holds two small URL
 * helpers. A path is judged twice: as written, against expected prefixes and refused spellings,
 * and as url::routed_path splits it, so both readings must agree that it is allowed. Paths inside
 * a workspace are open apart from the session endpoint, whereas identity paths must match a short
 * list for their method. Each path check answers with one fixed text, whichever of its rules
 * failed.
 */
#include "workspaces/workspace_checks.h"

#include <array>
#include <cstdio>

#include "auth/unicode_trim.h"
#include "common/text.h"
#include "http/request.h"
#include "url/routed_path.h"

namespace tavelo::workspaces {

namespace {

constexpr const char* kEndpointMismatch =
    "Der Workspace-Endpunkt stimmt nicht mit der aktiven Sitzung überein.";
constexpr const char* kIdentityRefused = "Der Workspace-Identitätsendpunkt ist nicht erlaubt.";

bool is_id_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '-';
}

bool is_valid_id(std::string_view id) {
  // Both bounds are inclusive, and the text is not trimmed here: "ab" fails, "abc" passes, " abc"
  // fails on the blank.
  if (id.size() < 3 || id.size() > 256) return false;
  for (char c : id) {
    if (!is_id_char(c)) return false;
  }
  return true;
}

bool contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

bool has_encoded_dot(std::string_view text) {
  // Written as `i + 2 < size` because `size - 2` would wrap around for texts shorter than two
  // bytes.
  for (std::size_t i = 0; i + 2 < text.size(); ++i) {
    if (text[i] == '%' && text[i + 1] == '2' && (text[i + 2] == 'e' || text[i + 2] == 'E'))
      return true;
  }
  return false;
}

// What no workspace path may hold anywhere: it could change which endpoint is reached.
bool has_unsafe_spelling(std::string_view path) {
  // The whole path is searched, query included, so "?q=a..b" is refused just like ".." between
  // slashes.
  return contains(path, "//") || contains(path, "..") || contains(path, "\\") ||
         contains(path, "#") || has_encoded_dot(path) || has_control_character(path) ||
         path.size() > kMaxWorkspacePathBytes;
}

// The path must begin with "/", which is skipped unseen; an empty path would make substr throw.
// "/a/b/" gives "a", "b" and "", so a trailing slash adds a segment and breaks an exact count. The
// views point into `path` and must not outlive it.
std::vector<std::string_view> segments(std::string_view path) {
  std::vector<std::string_view> out;
  std::size_t start = 1;
  while (true) {
    const auto slash = path.find('/', start);
    out.push_back(path.substr(start, slash == std::string_view::npos ? slash : slash - start));
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return out;
}

// The name a server may route a last segment by: servers that take a suffix for the response
// format ("session.json") or strip a parameter route by the part before it.
std::string_view route_name(std::string_view segment) {
  return segment.substr(0, segment.find_first_of(".;"));
}

// Judged as the server routes it: inside this workspace and not its session endpoint, whose
// name servers may match in any case and with any suffix.
bool routes_inside_workspace(std::string_view workspace_id, std::string_view path) {
  const auto routed = url::routed_path(url::path_before_query(path));
  if (!routed) return false;
  const auto& parts = routed->segments;
  // The size test comes first because it guards the indexing up to parts[3].
  return parts.size() >= 4 && parts[0] == "api" && parts[1] == "workspaces" && parts[2] == "v1" &&
         parts[3] == workspace_id &&
         !equal_ignoring_ascii_case(route_name(parts.back()), "session");
}

// "/api/workspaces/v1/{workspace}/invitations/{invitation}/{last}", no query, ids valid.
bool is_invitation_route(std::string_view path, std::string_view last) {
  if (!path.starts_with('/') || contains(path, "?")) return false;
  const auto parts = segments(path);
  return parts.size() == 7 && parts[0] == "api" && parts[1] == "workspaces" && parts[2] == "v1" &&
         validate_resource_id(parts[3], kWorkspaceIdLabel).ok() && parts[4] == "invitations" &&
         validate_resource_id(parts[5], "Invitation-ID").ok() &&
         // the ids must be used as given: a blank around one would change the route
         auth::trim_unicode_whitespace(parts[3]) == parts[3] &&
         auth::trim_unicode_whitespace(parts[5]) == parts[5] && parts[6] == last;
}

}  // namespace

Result<std::string> validate_resource_id(std::string_view value, std::string_view label) {
  const auto trimmed = auth::trim_unicode_whitespace(value);
  if (!is_valid_id(trimmed)) return fail("Die " + std::string(label) + " ist ungültig.");
  return std::string(trimmed);
}

Result<std::string> parse_method(std::string_view method) {
  const auto trimmed = auth::trim_unicode_whitespace(method);
  // Text that is no HTTP token gets a different message from a well-formed but unlisted method
  // such as "TRACE". The list is matched in exact case, so " GET " gives "GET" but "get" is
  // refused.
  if (!http::is_token(trimmed)) return fail("Ungültige Workspace-API-Methode.");
  for (std::string_view allowed : {"GET", "POST", "PUT", "DELETE", "PATCH"}) {
    if (trimmed == allowed) return std::string(trimmed);
  }
  return fail("Die Workspace-API-Methode ist nicht erlaubt.");
}

// The id must already have passed validate_resource_id, since it is built into the prefix as it
// stands.
Result<void> validate_workspace_path(std::string_view workspace_id, std::string_view path) {
  const std::string bare = "/api/workspaces/v1/" + std::string(workspace_id);
  const std::string prefix = bare + "/";
  // The endpoint is decided by the part before the query.
  const auto endpoint = path.substr(0, path.find('?'));
  // For the id "team1", ".../v1/team1" and ".../v1/team1/x" are inside; ".../v1/team12/x" is not,
  // because the prefix ends in a slash.
  const bool inside = endpoint == bare || endpoint.starts_with(prefix);
  std::string_view trailing_trimmed = endpoint;
  while (trailing_trimmed.ends_with('/')) trailing_trimmed.remove_suffix(1);
  // Trailing slashes are dropped first so that ".../session/" is caught too. The test on the full
  // path also refuses a query that ends in "/session".
  if (!inside || trailing_trimmed.ends_with("/session") || path.ends_with("/session") ||
      has_unsafe_spelling(path) || !routes_inside_workspace(workspace_id, path)) {
    return fail(kEndpointMismatch);
  }
  return {};
}

Result<void> validate_identity_path(std::string_view path, std::string_view method) {
  bool passed = false;
  if (equal_ignoring_ascii_case(method, "get")) {
    // The "?" belongs to each prefix: these routes need a query, and a longer name such as
    // "/api/workspaces/v1x" cannot match.
    passed = path.starts_with("/api/workspaces/v1?") ||
             path.starts_with("/api/workspaces/v1/search?") ||
             path.starts_with("/api/workspaces/v1/search/unified?") ||
             is_invitation_route(path, "preview");
  } else if (equal_ignoring_ascii_case(method, "post")) {
    passed = path == "/api/workspaces/v1" || is_invitation_route(path, "accept");
  }
  // The prefixes above leave the query open, so the spelling rules still have to run over the
  // whole path.
  if (!passed || has_unsafe_spelling(path) || !url::routed_path(url::path_before_query(path)))
    return fail(kIdentityRefused);
  return {};
}

Result<url::Url> workspace_api_url(std::string_view base_url) {
  auto parsed = url::parse(base_url);
  if (!parsed) return fail("Der Kalenderexport konnte nicht vorbereitet werden.");
  return std::move(parsed).value();
}

std::string form_urlencode(std::string_view text) {
  std::string out;
  for (char ch : text) {
    // Unsigned, so that bytes from 128 up print as two hex digits: "a b&ü" in UTF-8 becomes
    // "a+b%26%C3%BC".
    const auto c = static_cast<unsigned char>(ch);
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '*' ||
        c == '-' || c == '.' || c == '_') {
      out.push_back(ch);
    } else if (c == ' ') {
      out.push_back('+');
    } else {
      // Room for "%", two digits and the terminating NUL, which the append below leaves out.
      std::array<char, 4> hex{};
      std::snprintf(hex.data(), hex.size(), "%%%02X", c);
      out.append(hex.data(), 3);
    }
  }
  return out;
}

}  // namespace tavelo::workspaces
