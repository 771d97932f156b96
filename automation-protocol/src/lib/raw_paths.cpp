/*
 * Maps a raw path to the capability needed to read it. The path is split at slashes, each segment
 * must pass the identifier rule, and the number of segments and their fixed words then select the
 * capability. Whatever fits no entry is refused, so a new route stays closed until it is added.
 */
#include <string>
#include <vector>

#include "tavelo/automation_protocol/messages.h"
#include "tavelo/automation_protocol/rules.h"
#include "text_compare.h"

namespace tavelo::automation_protocol {
namespace {

// Splits at every "/" without trimming, so leading, trailing or doubled slashes give empty
// segments, which the identifier rule then refuses.
std::vector<std::string_view> segments_of(std::string_view path) {
  std::vector<std::string_view> segments;
  while (true) {
    const std::size_t slash = path.find('/');
    segments.push_back(path.substr(0, slash));
    if (slash == std::string_view::npos) return segments;
    path.remove_prefix(slash + 1);
  }
}

Result<Capability> not_in_table() { return fail(std::string(messages::raw_path)); }

}  // namespace

Result<Capability> raw_capability(std::string_view path) noexcept {
  try {
    const std::vector<std::string_view> s = segments_of(path);
    // This also refuses queries and escapes, since ? and % are not identifier characters:
    // files?limit=5 fails here.
    for (const std::string_view segment : s) {
      if (auto checked = id(segment); !checked) return checked.failure();
    }
    // Always present, because splitting yields at least one segment; an empty path gives one empty
    // segment, which the loop has already refused.
    const std::string_view first = s[0];
    switch (s.size()) {
      case 1:
        if (first == "bootstrap" || first == "channels" || first == "conversations") {
          return Capability::workspaceRead;
        }
        if (first == "meetings") return Capability::meetingsRead;
        if (first == "files") return Capability::filesRead;
        return not_in_table();
      case 2:
        if (first == "channels") return Capability::workspaceRead;
        if (first == "meetings") return Capability::meetingsRead;
        if (first == "files") {
          // Compared without regard to case, unlike the route words around it, so files/Quarantine
          // can't pass as an ordinary file id.
          if (equals_ignoring_ascii_case(s[1], "quarantine")) {
            return fail(std::string(messages::administrative_route));
          }
          return Capability::filesRead;
        }
        return not_in_table();
      case 3:
      // Covers both the list and a single message: channels/c1/messages and
      // channels/c1/messages/m1 need the same capability.
      case 4:
        if (first == "channels" && s[2] == "messages") return Capability::messagesRead;
        return not_in_table();
      case 5:
        if (first == "channels" && s[2] == "messages" && s[4] == "replies") {
          return Capability::messagesRead;
        }
        return not_in_table();
      default:
        return not_in_table();
    }
  } catch (const std::exception&) {
    return fail(std::string(messages::unexpected));
  }
}

}  // namespace tavelo::automation_protocol
