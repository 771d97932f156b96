#pragma once

#include <string>

#include "common/result.h"
#include "json/value_reader.h"
#include "uploads/file_metadata.h"
#include "uploads/pending_upload_state.h"

namespace tavelo::uploads {

struct StageClipboardFileRequest {
  std::string file_name;
  std::string content_type;
  std::string data_base64;
};

inline constexpr std::size_t kMaxClipboardBase64Length = 34'000'000;
inline constexpr std::size_t kMaxClipboardBytes = 25'000'000;

// Decodes, checks and stages a pasted image or video in memory.
[[nodiscard]] async::Task<Result<FileMetadata>> stage_clipboard_file(
    const PendingUploadState& state, StageClipboardFileRequest request);

}  // namespace tavelo::uploads

namespace tavelo::json {

// An object with `fileName`, `contentType` and `dataBase64`, or an array of those three.
template <>
struct FromJson<uploads::StageClipboardFileRequest> {
  static Result<uploads::StageClipboardFileRequest> read(const Json& value);
};

}  // namespace tavelo::json
