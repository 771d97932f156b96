#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "async/net.h"
#include "common/result.h"
#include "json/json.h"

namespace tavelo {
struct AppStates;
}

namespace tavelo::automation {

// One file-chunk read: the plan the Workspace API returned and the range the request asked for.
struct ChunkRead {
  Json plan;
  std::string workspace_id;
  std::string file_id;
  std::optional<std::string> version_id;
  std::uint64_t offset = 0;
  std::uint32_t length = 0;
};

// What the automation server needs of the workspace session: calls run with the front end's
// selected workspace, lease cache and invalidation set, and ranged reads from file storage.
class WorkspaceGateway {
 public:
  virtual ~WorkspaceGateway() = default;

  // The reply's JSON value (null for an empty reply) or the request path's error text.
  virtual async::Task<Result<Json>> request(AppStates& states, std::string workspace_id,
                                            std::string method, std::string path, Json body) = 0;

  // The chunk object, or the error text of the plan check, the range or the transfer.
  virtual async::Task<Result<Json>> read_chunk(AppStates& states, ChunkRead read) = 0;
};

// The front end's workspace session: the workspace request path and the versioned download.
[[nodiscard]] std::shared_ptr<WorkspaceGateway> make_session_workspace_gateway();

}  // namespace tavelo::automation
