#pragma once

#include <string>
#include <string_view>

#include "common/result.h"
#include "common/text.h"
#include "url/url.h"

namespace tavelo::workspaces {

inline constexpr const char* kWorkspaceIdLabel = "Workspace-ID";
inline constexpr std::size_t kMaxWorkspacePathBytes = 4096;

// The one id rule of the workspaces: trimmed, 3 to 256 bytes of ASCII letters, digits, "_" and
// "-". Gives the trimmed id, or "Die {label} ist ungültig.".
[[nodiscard]] Result<std::string> validate_resource_id(std::string_view value,
                                                       std::string_view label);

// GET, POST, PUT, DELETE or PATCH after trimming.
[[nodiscard]] Result<std::string> parse_method(std::string_view method);

// The path must lie inside this workspace and must not reach its session endpoint, by any
// spelling: a query, a trailing "/", an encoded dot, a backslash or a control character.
[[nodiscard]] Result<void> validate_workspace_path(std::string_view workspace_id,
                                                   std::string_view path);

// The identity routes of the allow-list, matched segment by segment.
[[nodiscard]] Result<void> validate_identity_path(std::string_view path, std::string_view method);

// The base URL as a parsed URL, or the calendar export's preparation text.
[[nodiscard]] Result<url::Url> workspace_api_url(std::string_view base_url);

// application/x-www-form-urlencoded serialisation of one key or value.
[[nodiscard]] std::string form_urlencode(std::string_view text);

}  // namespace tavelo::workspaces
