#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "async/runtime.h"
#include "common/result.h"
#include "lib/app_handle.h"
#include "uploads/file_metadata.h"
#include "uploads/pending_upload_state.h"

namespace tavelo::uploads {

// One picker command's dialog.
struct PickerKind {
  const char* filter_name;
  std::vector<std::string> extensions;
};

[[nodiscard]] const PickerKind& messenger_image_picker();
[[nodiscard]] const PickerKind& document_picker();
[[nodiscard]] const PickerKind& media_picker();

inline constexpr std::size_t kMaxPickedFiles = 12;

// From a task: shows the dialog and waits for its answer without holding a runtime thread.
[[nodiscard]] async::Task<FileDialogAnswer> show_file_dialog(AppHandle& app,
                                                             FileDialogRequest request);

// Null when the user cancelled.
[[nodiscard]] async::Task<Result<std::optional<FileMetadata>>> pick_pending_file(
    AppHandle& app, async::Runtime& runtime, const PendingUploadState& state,
    const PickerKind& kind);

// At most `limit` files, in the dialog's order; empty when the user cancelled. Nothing of a
// failed call stays staged.
[[nodiscard]] async::Task<Result<std::vector<FileMetadata>>> pick_pending_files(
    AppHandle& app, async::Runtime& runtime, const PendingUploadState& state,
    const PickerKind& kind, std::size_t limit);

}  // namespace tavelo::uploads
