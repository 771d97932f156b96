#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "async/net.h"
#include "common/result.h"
#include "documents/documents_connector_state.h"
#include "documents/documents_error.h"
#include "http/request.h"
#include "json/json.h"

namespace tavelo::documents {

inline constexpr const char* kConnectorUserAgent = "TaveloDesktopDocumentsConnector/0.1.104";

// A fresh id for one connector call: 32 random bytes, unpadded base64url (43 characters).
[[nodiscard]] std::string request_id();

// The trimmed, non-empty string under `key`, or "Documents-Antwort enthält kein <key>.".
[[nodiscard]] Result<std::string> required_string(const Json& value, std::string_view key);

// A connector answer as JSON: an empty 2xx body is an empty object; any other status becomes
// the error the body describes.
[[nodiscard]] DocumentsResult parse_connector_response(const http::Response& response);

// From a task: one JSON request to the connector API on a new client, no retry. The path is
// checked first; only "Accept" and, with a token, "Authorization" go out.
[[nodiscard]] async::Task<DocumentsResult> send_json(const DocumentsServices& services,
                                                     std::string method, std::string path,
                                                     std::optional<std::string> bearer,
                                                     std::optional<Json> body);

}  // namespace tavelo::documents
