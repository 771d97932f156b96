#pragma once

#include <string>

#include "async/runtime.h"
#include "auth/desktop_auth_state.h"
#include "auth/mobile_api.h"
#include "common/result.h"
#include "json/value_reader.h"
#include "uploads/pending_upload_state.h"

namespace tavelo::uploads {

struct MemoContentUploadRequest {
  std::string memo_id;
  std::string file_name;
  std::string content_type;
  std::string data_base64;
};

struct PendingMultipartUploadRequest {
  std::string upload_token;
};

inline constexpr std::size_t kMaxMultipartBytes = 25'000'000;

// One multipart request with a single part "file" to the mobile API, on a new client.
[[nodiscard]] async::Task<auth::ApiResult> send_multipart(
    const auth::SessionServices& services, std::string method, std::string path,
    std::string access_token, std::string file_name, std::string content_type, std::string bytes);

// With the session's token; after a rejection drops it, refreshes and tries exactly once more.
[[nodiscard]] async::Task<Result<Json>> authenticated_multipart_request(
    const auth::DesktopAuthState& state, std::string method, std::string path,
    std::string file_name, std::string content_type, std::string bytes);

[[nodiscard]] async::Task<Result<Json>> upload_memo_content(const auth::DesktopAuthState& auth,
                                                            MemoContentUploadRequest request);

[[nodiscard]] async::Task<Result<Json>> upload_messenger_image(
    const auth::DesktopAuthState& auth, const PendingUploadState& uploads, async::Runtime& runtime,
    PendingMultipartUploadRequest request);

}  // namespace tavelo::uploads

namespace tavelo::json {

template <>
struct FromJson<uploads::MemoContentUploadRequest> {
  static Result<uploads::MemoContentUploadRequest> read(const Json& value);
};

template <>
struct FromJson<uploads::PendingMultipartUploadRequest> {
  static Result<uploads::PendingMultipartUploadRequest> read(const Json& value);
};

}  // namespace tavelo::json
