#pragma once

#include <cstdint>
#include <string>
#include <variant>

#include "json/json.h"

namespace tavelo::documents {

inline constexpr const char* kLocalErrorCode = "tavelo_documents_request_failed";

// A failed connector request. Only the message reaches the front end; callers look at the code
// and the status where a particular answer changes what they do.
struct DocumentsError {
  std::string code;
  std::string message;  // German, shown to the user
  std::uint16_t status = 500;

  // An error raised here rather than answered by the service.
  [[nodiscard]] static DocumentsError local(std::string message) {
    return DocumentsError{kLocalErrorCode, std::move(message), 500};
  }
};

using DocumentsResult = std::variant<Json, DocumentsError>;

}  // namespace tavelo::documents
