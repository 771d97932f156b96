#pragma once

#include <optional>
#include <string>
#include <variant>

#include "auth/desktop_auth_state.h"
#include "http/request.h"
#include "json/json.h"
#include "workspaces/workspace_settings.h"

namespace tavelo::workspaces {

// HTTP 401 is its own case, left to the caller; every other failure is the text to show.
class WorkspaceApiError {
 public:
  [[nodiscard]] static WorkspaceApiError Unauthorized() { return WorkspaceApiError(true, {}); }
  [[nodiscard]] static WorkspaceApiError Message(std::string text) {
    return WorkspaceApiError(false, std::move(text));
  }
  [[nodiscard]] bool unauthorized() const { return unauthorized_; }
  [[nodiscard]] std::string message() const;

 private:
  WorkspaceApiError(bool unauthorized, std::string text)
      : unauthorized_(unauthorized), text_(std::move(text)) {}
  bool unauthorized_;
  std::string text_;
};

using WorkspaceApiResult = std::variant<Json, WorkspaceApiError>;

// The text of a non-2xx answer: "[workspace-http-status:{status}] " with the optional
// "[{errorCode}] " and the "detail" text or the fixed status text.
[[nodiscard]] std::string workspace_error_text(int status, const std::string& body);

// A 2xx body read strictly: one with a repeated key fails with `unreadable_text`.
struct StrictReply {
  std::string unreadable_text;
};

// From a task: one JSON request to the workspace API on a new client, under the request
// backoff. Method and path were checked or built by the caller.
[[nodiscard]] async::Task<WorkspaceApiResult> send_json(
    const auth::DesktopAuthState& auth, const WorkspaceSettings& settings, std::string method,
    std::string path, std::string token, std::optional<Json> body,
    std::optional<StrictReply> strict = std::nullopt);

}  // namespace tavelo::workspaces
