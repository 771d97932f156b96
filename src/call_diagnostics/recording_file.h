#pragma once

#include <filesystem>
#include <string_view>

#include "common/result.h"

namespace tavelo::call_diagnostics {

// "native-media.jsonl", open for writing from its exclusive creation to the end of the
// process. Writes go straight to the descriptor: no buffering of our own.
class RecordingFile {
 public:
  // Fails when anything, a dangling symbolic link included, exists at `path`.
  [[nodiscard]] static Result<RecordingFile> create(const std::filesystem::path& path);

  RecordingFile(RecordingFile&& other) noexcept;
  RecordingFile& operator=(RecordingFile&& other) noexcept;
  RecordingFile(const RecordingFile&) = delete;
  RecordingFile& operator=(const RecordingFile&) = delete;
  ~RecordingFile();

  // Hands all of `bytes` to the OS, or fails with the system's text.
  [[nodiscard]] Result<void> write(std::string_view bytes);

 private:
  explicit RecordingFile(int fd) : fd_(fd) {}
  int fd_ = -1;
};

}  // namespace tavelo::call_diagnostics
