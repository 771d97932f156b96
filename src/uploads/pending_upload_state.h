#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <unordered_map>
#include <variant>

#include "async/async_mutex.h"

namespace tavelo::async {
class Runtime;
}

namespace tavelo::uploads {

// A local file chosen in a dialog; read only when the upload runs.
struct FileSource {
  std::filesystem::path path;
};

// Pasted bytes, immutable and shared between an entry, its duplicates and a running upload.
struct ClipboardSource {
  std::shared_ptr<const std::string> bytes;
};

using PendingUploadSource = std::variant<FileSource, ClipboardSource>;

// One staged item behind an upload token.
struct PendingUpload {
  PendingUploadSource source;
  std::string file_name;
  std::string content_type;
  std::chrono::steady_clock::time_point expires_at;
};

using PendingUploads = std::unordered_map<std::string, PendingUpload>;

struct PendingUploadState {
  std::shared_ptr<async::Mutex<PendingUploads>> uploads =
      std::make_shared<async::Mutex<PendingUploads>>();
  // Runs the eviction timers; installed by the shell at start-up, before any command runs.
  async::Runtime* runtime = nullptr;
};

}  // namespace tavelo::uploads
