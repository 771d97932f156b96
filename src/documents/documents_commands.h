#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "async/net.h"
#include "common/result.h"
#include "documents/documents_connector_state.h"
#include "json/json.h"
#include "lib/app_handle.h"

namespace tavelo::documents {

// {"linked": false}, or {"bootstrap": the service's bootstrap answer, "linked": true}.
[[nodiscard]] async::Task<Result<Json>> documents_status(const DocumentsConnectorState& state);

// Revokes the stored refresh token at the service (its answer is ignored) and ends the link.
[[nodiscard]] async::Task<Result<Json>> documents_unlink(const DocumentsConnectorState& state);

// The front end's own GET or POST to a documents route, retried once after a 401.
[[nodiscard]] async::Task<Result<Json>> documents_request(const DocumentsConnectorState& state,
                                                          std::string method, std::string path,
                                                          std::optional<Json> body);

// Opens a presigned download of the document-vault bucket in the default browser.
[[nodiscard]] Result<void> documents_open_download(AppHandle& app,
                                                   const DocumentsSettings& settings,
                                                   std::string_view url);

}  // namespace tavelo::documents
