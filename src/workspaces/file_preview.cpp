/*
 * Fetches the beginning of a workspace file for a text preview. The server is first asked for a
 * download plan, whose content type decides whether a preview is possible, and only then is one
 * chunk downloaded. Because the user may switch workspaces while these calls are waiting, the
 * selection, the lease and the token are checked again before the chunk is returned.
 */
#include "workspaces/file_preview.h"

#include "workspaces/workspace_api.h"
#include "workspaces/workspace_checks.h"
#include "workspaces/workspace_leases.h"

namespace tavelo::workspaces {

// A type with parameters or other letter case does not match: "text/plain; charset=utf-8" gives
// false.
bool text_preview_content_type(std::string_view content_type) {
  for (std::string_view type :
       {"text/plain", "text/markdown", "text/csv", "text/tab-separated-values", "text/calendar",
        "text/xml", "application/json", "application/xml"}) {
    if (content_type == type) return true;
  }
  return false;
}

async::Task<Result<automation_files::FileChunk>> tavelo_workspace_file_preview(
    WorkspaceLeaseState& state, const auth::DesktopAuthState& auth, std::string workspace_id,
    std::string file_id, std::optional<std::string> version_id) {
  auto workspace = validate_resource_id(workspace_id, kWorkspaceIdLabel);
  if (!workspace) co_return workspace.failure();
  auto file = validate_resource_id(file_id, "Datei-ID");
  if (!file) co_return file.failure();
  // Stays empty when the caller names no version; the query parameter is then left out.
  std::optional<std::string> version;
  if (version_id) {
    auto checked = validate_resource_id(*version_id, "Dateiversion");
    if (!checked) co_return checked.failure();
    version = std::move(*checked);
  }
  auto token = co_await ensure_workspace_access_token(state, auth, *workspace);
  if (!token) co_return token.failure();
  std::string path = "/api/workspaces/v1/" + *workspace + "/files/" + *file + "/download";
  // The ID is appended without encoding, so the check above has to come first.
  if (version) path += "?versionId=" + *version;
  auto answer = co_await send_json(auth, *state.settings, "GET", path, *token, std::nullopt);
  if (auto* error = std::get_if<WorkspaceApiError>(&answer)) {
    if (!error->unauthorized()) co_return fail(error->message());
    // Only an unauthorized answer invalidates the lease; other errors leave it alone and return
    // their own message.
    co_await invalidate_rejected_workspace_lease(state, *workspace, *token);
    co_return fail("Die Workspace-Sitzung ist abgelaufen. Bitte Workspace erneut auswählen.");
  }
  Json plan = std::get<Json>(std::move(answer));
  // A plan without a string contentType leaves this empty, which matches no type and is refused
  // below.
  std::string content_type;
  if (plan.is_object()) {
    if (auto found = plan.find("contentType"); found != plan.end() && found->is_string())
      content_type = found->get<std::string>();
  }
  if (!text_preview_content_type(content_type))
    co_return fail("Dieses Dateiformat unterstützt keine Textvorschau.");
  // Named first: a braced temporary inside co_await is miscompiled by g++ 12.
  const automation_files::DownloadServices services{auth.services->http,
                                                    state.settings->storage_host};
  auto chunk = co_await automation_files::download_chunk(services, std::move(plan), *workspace,
                                                         *file, version, 0, kPreviewBytes);
  if (!chunk) co_return chunk.failure();
  if (auto selected = co_await ensure_workspace_selected(state, *workspace); !selected)
    co_return selected.failure();
  if (auto valid = co_await ensure_workspace_not_invalidated(state, *workspace); !valid)
    co_return valid.failure();
  // A changed token means that the lease was replaced during the download, even if the same
  // workspace is selected, so the chunk is dropped.
  if (co_await current_workspace_access_token(state, *workspace) != *token)
    co_return fail("Der Workspace-Kontext wurde geändert. Bitte Vorschau erneut öffnen.");
  co_return chunk;
}

}  // namespace tavelo::workspaces
