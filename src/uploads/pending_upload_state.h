#pragma once

#include <map>
#include <memory>
#include <string>

#include "async/async_mutex.h"

namespace tavelo::uploads {

// A file or buffer staged behind an upload token; filled in by the upload commands.
struct StagedUpload {};

using PendingUploads = std::map<std::string, StagedUpload>;

struct PendingUploadState {
  std::shared_ptr<async::Mutex<PendingUploads>> uploads =
      std::make_shared<async::Mutex<PendingUploads>>();
};

}  // namespace tavelo::uploads
