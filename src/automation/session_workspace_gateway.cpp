/*
 * Adapts the gateway interface to the front end's services: JSON calls take the workspace request
 * path, chunk reads the versioned download. The class holds no state; its coroutines work on the
 * AppStates passed by reference, which has to outlive the returned task.
 */
#include <utility>

#include "automation/workspace_gateway.h"
#include "automation_files/versioned_download.h"
#include "lib/app_states.h"
#include "workspaces/workspace_request.h"

namespace tavelo::automation {

namespace {

class SessionWorkspaceGateway final : public WorkspaceGateway {
 public:
  async::Task<Result<Json>> request(AppStates& states, std::string workspace_id, std::string method,
                                    std::string path, Json body) override {
    workspaces::WorkspaceRequest call;
    call.method = std::move(method);
    call.path = std::move(path);
    // A null body leaves call.body at its default instead of sending a JSON null.
    if (!body.is_null()) call.body = std::move(body);
    co_return co_await workspaces::tavelo_workspace_request(
        states.workspaces, states.auth, std::move(workspace_id), std::move(call));
  }

  async::Task<Result<Json>> read_chunk(AppStates& states, ChunkRead read) override {
    if (!states.auth.services) co_return fail("The file transfer client could not start.");
    // The HTTP factory is borrowed by reference, so states.auth.services must stay in place until
    // the await finishes.
    const automation_files::DownloadServices services{states.auth.services->http,
                                                      states.workspaces.settings->storage_host};
    auto chunk = co_await automation_files::download_chunk(
        services, std::move(read.plan), std::move(read.workspace_id), std::move(read.file_id),
        std::move(read.version_id), read.offset, read.length);
    if (!chunk) co_return chunk.failure();
    // Dumping and parsing again turns the OrderedJson into the Json type this interface returns.
    co_return Json::parse(automation_files::to_json(*chunk).dump());
  }
};

}  // namespace

std::shared_ptr<WorkspaceGateway> make_session_workspace_gateway() {
  return std::make_shared<SessionWorkspaceGateway>();
}

}  // namespace tavelo::automation
