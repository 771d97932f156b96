#pragma once

#include <string_view>

#include "common/result.h"

namespace tavelo::documents {

inline constexpr std::string_view kAuthRoutePrefix = "/api/tavelo-documents-connector/auth";
inline constexpr std::string_view kDocumentsRoutePrefix =
    "/api/tavelo-documents-connector/documents";

// Any route of the connector API: the documents routes (the prefix itself included) and the
// paths below the auth prefix. Nothing, or "Der Documents-Connector-Pfad ist nicht erlaubt.".
[[nodiscard]] Result<void> validate_connector_path(std::string_view path);

// The documents routes only, for the front end's own calls; the auth routes are refused.
[[nodiscard]] Result<void> validate_documents_path(std::string_view path);

}  // namespace tavelo::documents
