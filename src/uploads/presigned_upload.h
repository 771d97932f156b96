#pragma once

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "async/runtime.h"
#include "common/result.h"
#include "http/client.h"
#include "json/value_reader.h"
#include "uploads/pending_upload_state.h"
#include "uploads/upload_settings.h"
#include "url/url.h"

namespace tavelo::uploads {

struct UploadFileRequest {
  std::string upload_token;
  std::string url;
  std::string method;
  std::vector<std::pair<std::string, std::string>> headers;  // as the plan named them
};

struct UploadFileResult {
  std::optional<std::string> object_version_id;
};

[[nodiscard]] Json to_json(const UploadFileResult& result);

// An https URL without port or credentials whose host is the uploads host or a bucket host.
[[nodiscard]] Result<url::Url> validate_upload_url(const UploadSettings& settings,
                                                   std::string_view text);

// The version header's value when it is plain visible text, else nullopt.
[[nodiscard]] std::optional<std::string> object_version_id(std::optional<std::string_view> header);

// One PUT of a staged upload to object storage, streamed from its file; the token is spent.
[[nodiscard]] async::Task<Result<UploadFileResult>> upload_file(const PendingUploadState& state,
                                                                async::Runtime& runtime,
                                                                const http::ClientFactory& http,
                                                                const UploadSettings& settings,
                                                                UploadFileRequest request);

}  // namespace tavelo::uploads

namespace tavelo::json {

template <>
struct FromJson<uploads::UploadFileRequest> {
  static Result<uploads::UploadFileRequest> read(const Json& value);
};

}  // namespace tavelo::json
