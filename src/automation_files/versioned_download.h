#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "async/net.h"
#include "common/result.h"
#include "http/client.h"
#include "json/json.h"
#include "json/value_reader.h"
#include "url/url.h"

namespace tavelo::automation_files {

inline constexpr std::uint32_t kMaxChunkBytes = 1'048'576;

// The workspace API's download plan of one file version.
struct DownloadPlan {
  std::string file_id;
  std::string version_id;
  std::string download_url;
  std::uint64_t size_bytes = 0;
  std::string sha256;
  std::string name;
  std::string content_type;
};

// One downloaded byte range with the plan's metadata.
struct FileChunk {
  std::string bytes_base64;
  std::string content_type;
  std::string file_id;
  std::string name;
  std::uint64_t offset = 0;
  std::string sha256;  // lower case
  std::uint64_t size_bytes = 0;
  std::string version_id;
};

[[nodiscard]] OrderedJson to_json(const FileChunk& chunk);

// The request's Range value, the Content-Range the answer must carry and its byte count.
struct ByteRange {
  std::string range;
  std::string content_range;
  std::uint64_t count = 0;
};

// The storage URL of a plan when it lies inside this file's versions on the storage host.
[[nodiscard]] Result<url::Url> trusted_url(std::string_view storage_host,
                                           std::string_view workspace_id, std::string_view file_id,
                                           const DownloadPlan& plan);

// Nothing for an empty file.
[[nodiscard]] Result<std::optional<ByteRange>> range(std::uint64_t offset, std::uint32_t length,
                                                     std::uint64_t size);

// What a download needs from outside: the HTTP client factory and the storage host setting.
struct DownloadServices {
  const http::ClientFactory& http;
  std::string storage_host;
};

// One ranged GET of a plan's storage URL, with every answer checked against the plan.
[[nodiscard]] async::Task<Result<FileChunk>> download_chunk(
    DownloadServices services, Json plan, std::string workspace_id, std::string file_id,
    std::optional<std::string> requested_version_id, std::uint64_t offset, std::uint32_t length);

[[nodiscard]] std::string base64_encode(std::string_view bytes);

}  // namespace tavelo::automation_files

namespace tavelo::json {

template <>
struct FromJson<automation_files::DownloadPlan> {
  static Result<automation_files::DownloadPlan> read(const Json& value);
};

}  // namespace tavelo::json
