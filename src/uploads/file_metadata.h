#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "async/runtime.h"
#include "common/result.h"
#include "json/json.h"

namespace tavelo::uploads {

// What the front end learns about a staged item; it never sees a path.
struct FileMetadata {
  std::string upload_token;
  std::string file_name;
  std::string content_type;
  std::uint64_t size_bytes = 0;
  std::string sha256;  // 64 lower-case hex digits
};

// Keys in declaration order.
[[nodiscard]] OrderedJson to_json(const FileMetadata& metadata);

// By the last component's extension alone, ASCII case-insensitively.
[[nodiscard]] std::string content_type_for_path(const std::filesystem::path& path);

// The path's last component when it is valid UTF-8, else "upload".
[[nodiscard]] std::string display_file_name(const std::filesystem::path& path);

[[nodiscard]] std::string sha256_hex(std::string_view bytes);

// Blocking: status, kind, size and digest of a file, read once through one 1 MiB buffer.
// The file is opened without blocking (a FIFO cannot hang the pool) and must be regular.
[[nodiscard]] Result<FileMetadata> read_file_metadata(const std::filesystem::path& path);

// The same on the runtime's blocking pool; the token is left empty.
[[nodiscard]] async::Task<Result<FileMetadata>> pending_file_metadata(async::Runtime& runtime,
                                                                      std::filesystem::path path);

}  // namespace tavelo::uploads
