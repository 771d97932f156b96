#include <algorithm>
#include <array>
#include <string_view>
#include <vector>

#include "common/text.h"
#include "url/url.h"
#include "workspace_notifications/workspace_notification.h"

namespace tavelo::workspace_notifications {

namespace {

constexpr std::size_t kMaxIdBytes = 256;
constexpr std::size_t kMaxLinkBytes = 2048;

constexpr const char* kInvalidText = "Invalid workspace notification.";
constexpr const char* kInvalidLinkText = "Invalid workspace notification link.";
constexpr const char* kInvalidPathText = "Invalid workspace notification path.";
constexpr const char* kInvalidRouteText = "Invalid workspace notification route.";

// A new entry also falls under the route rules at the end of validate: by default it needs a third
// segment and takes no message.
constexpr std::array<std::string_view, 6> kAreas{"channels", "conversations", "meetings",
                                                 "files",    "tasks",         "notifications"};

// "%" is refused, so a path segment holding an escape fails, and empty text is refused, so doubled
// or trailing slashes in a link fail too.
bool is_identifier(std::string_view text) {
  if (text.empty()) return false;
  for (const char c : text) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '-' || c == '_';
    if (!ok) return false;
  }
  return true;
}

// Gives at least one part, even for empty text. The parts are views, so the text must outlive
// them.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    const auto end = text.find(separator, start);
    parts.push_back(text.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

std::string form_decode(std::string_view text) {
  std::string spaced(text);
  // Plus signs must be replaced before decoding, since "%2B" decodes to a plus that has to stay:
  // "a+b%2Bc" becomes "a b+c".
  for (auto& c : spaced) {
    if (c == '+') c = ' ';
  }
  return url::percent_decode(spaced);
}

struct Pair {
  std::string name;
  std::string value;
};

// application/x-www-form-urlencoded: pieces at "&", empty ones skipped, split at the first "=".
std::vector<Pair> form_pairs(std::string_view query) {
  std::vector<Pair> pairs;
  for (const auto piece : split(query, '&')) {
    if (piece.empty()) continue;
    const auto eq = piece.find('=');
    if (eq == std::string_view::npos) {
      pairs.push_back({form_decode(piece), ""});
    } else {
      pairs.push_back({form_decode(piece.substr(0, eq)), form_decode(piece.substr(eq + 1))});
    }
  }
  return pairs;
}

}  // namespace

Result<void> validate(const WorkspaceNotification& n) {
  if (n.notification_id.empty() || n.notification_id.size() > kMaxIdBytes ||
      n.title.size() > kMaxTitleBytes || n.body.size() > kMaxBodyBytes ||
      has_control_character(n.notification_id) || n.deep_link.size() > kMaxLinkBytes) {
    return fail(kInvalidText);
  }

  auto parsed = url::parse(n.deep_link);
  if (!parsed) return fail(kInvalidLinkText);
  const auto& link = *parsed;
  if (link.path.empty() || link.path.front() != '/') return fail(kInvalidPathText);
  // Segments as they stand in the URL, still percent-encoded.
  const auto segments = split(std::string_view(link.path).substr(1), '/');

  // The parser lower-cases the scheme but not a non-special host, so "TAVELO:" passes and
  // "Workspace" does not. An absent host compares unequal too. This scheme has no default port, so
  // a written port number is kept by the parser and refused here.
  if (link.scheme != "tavelo" || link.host != "workspace" || link.port || !link.username.empty() ||
      !link.password.empty() || link.fragment) {
    return fail(kInvalidLinkText);
  }
  // segments[1] below relies on there being at least two.
  if (segments.size() < 2 || segments.size() > 3) return fail(kInvalidLinkText);
  for (const auto segment : segments) {
    if (!is_identifier(segment)) return fail(kInvalidLinkText);
  }
  const auto area = segments[1];
  if (std::find(kAreas.begin(), kAreas.end(), area) == kAreas.end()) {
    return fail(kInvalidLinkText);
  }
  const auto pairs = link.query ? form_pairs(*link.query) : std::vector<Pair>{};
  // Names and values are compared after decoding. A repeated message passes this loop and is
  // caught by the count below.
  for (const auto& pair : pairs) {
    if (pair.name != "message" || !is_identifier(pair.value)) return fail(kInvalidLinkText);
  }

  // "/w1/notifications" is complete, "/w1/tasks" lacks its last segment, and
  // "/w1/tasks/t1?message=m1" carries a message its area does not take; the last two get the route
  // text.
  const std::size_t wanted_segments = area == "notifications" ? 2 : 3;
  const bool takes_message = area == "channels" || area == "conversations";
  if (segments.size() != wanted_segments || pairs.size() > 1 ||
      (!pairs.empty() && !takes_message)) {
    return fail(kInvalidRouteText);
  }
  return {};
}

}  // namespace tavelo::workspace_notifications
