#pragma once

#include <string_view>

#include "async/net.h"
#include "common/result.h"
#include "documents/documents_connector_state.h"
#include "json/json.h"
#include "lib/app_handle.h"
#include "url/url.h"

namespace tavelo::documents {

inline constexpr const char* kClientId = "tavelo-desktop";
inline constexpr const char* kAuthorizationPendingCode = "tavelo_documents_authorization_pending";
inline constexpr std::int64_t kDefaultPollIntervalSeconds = 5;

// The service's own verify page on the documents host, over https, with no credentials; the
// parsed form is what gets opened.
[[nodiscard]] Result<url::Url> validate_verification_url(std::string_view text,
                                                         const DocumentsSettings& settings);

// Starts a device-code link: stores the pending link and opens the verify page.
[[nodiscard]] async::Task<Result<Json>> documents_link_start(const DocumentsConnectorState& state,
                                                             AppHandle& app);

// Asks once whether the user confirmed: {"pending": true} or {"linked": true}.
[[nodiscard]] async::Task<Result<Json>> documents_link_poll(const DocumentsConnectorState& state);

}  // namespace tavelo::documents
