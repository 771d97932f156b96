/*
 * Lets the user choose files in a dialog and stages them as pending uploads under new tokens. The
 * dialog's callback is wrapped as an awaitable, so the calling task is suspended until an answer
 * comes. A chosen path is then checked, described on the blocking pool and inserted into the
 * shared table with an expiry; the entry holds the path, not the content. Choosing several files
 * is all or nothing: they are all examined before the first is staged, and a failed insert takes
 * the earlier ones out again.
 */
#include "uploads/file_pickers.h"

#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/post.hpp>
#include <memory>

#include "uploads/pending_upload_store.h"

namespace tavelo::uploads {

namespace {

namespace net = boost::asio;

// The dialog answers on the shell's main thread; the task resumes on its own executor.
template <class Token>
auto async_pick(AppHandle& app, FileDialogRequest request, Token&& token) {
  return net::async_initiate<Token, void(FileDialogAnswer)>(
      [](auto handler, AppHandle* handle, FileDialogRequest req) {
        using Handler = decltype(handler);
        // The completion handler can only be moved, so shared ownership gives the dialog a
        // callback that can be copied.
        auto shared = std::make_shared<Handler>(std::move(handler));
        handle->pick_files(std::move(req), [shared](FileDialogAnswer answer) {
          auto executor = net::get_associated_executor(*shared);
          net::post(executor, [shared, answer = std::move(answer)]() mutable {
            // This call consumes the handler, which may run only once, so the dialog must deliver
            // a single answer.
            std::move (*shared)(std::move(answer));
          });
        });
      },
      token, &app, std::move(request));
}

// A dialog entry is usable only as an absolute local path.
bool is_local_path(const std::filesystem::path& path) {
  return !path.empty() && path.is_absolute();
}

PendingUpload file_upload(const std::filesystem::path& path, const FileMetadata& metadata,
                          Clock::time_point expires_at) {
  return PendingUpload{FileSource{path}, metadata.file_name, metadata.content_type, expires_at};
}

FileDialogRequest dialog_for(const PickerKind& kind, bool multiple) {
  return FileDialogRequest{kind.filter_name, kind.extensions, multiple};
}

async::Task<void> discard_tokens(const PendingUploadState& state, std::vector<std::string> tokens) {
  // The lock is held for the whole loop, so the tokens leave the table together.
  auto table = co_await state.uploads->lock();
  for (const auto& token : tokens) table->erase(token);
}

}  // namespace

const PickerKind& messenger_image_picker() {
  static const PickerKind kind{"Bilder", {"jpg", "jpeg", "png", "webp", "gif"}};
  return kind;
}

const PickerKind& document_picker() {
  static const PickerKind kind{"Dokumente, Bilder und Videos",
                               {"pdf", "doc", "docx", "xls", "xlsx", "csv", "txt", "rtf", "jpg",
                                "jpeg", "png", "webp", "gif", "heic", "mp4", "m4v", "mov", "webm"}};
  return kind;
}

const PickerKind& media_picker() {
  static const PickerKind kind{"Medien",
                               {"jpg", "jpeg", "png", "webp", "gif", "mp4", "mov", "webm"}};
  return kind;
}

async::Task<FileDialogAnswer> show_file_dialog(AppHandle& app, FileDialogRequest request) {
  co_return co_await async_pick(app, std::move(request), net::use_awaitable);
}

async::Task<Result<std::optional<FileMetadata>>> pick_pending_file(AppHandle& app,
                                                                   async::Runtime& runtime,
                                                                   const PendingUploadState& state,
                                                                   const PickerKind& kind) {
  FileDialogRequest request = dialog_for(kind, false);
  FileDialogAnswer answer = co_await show_file_dialog(app, std::move(request));
  // Cancelling is not an error: a missing or empty answer gives a successful result without a
  // value.
  if (!answer || answer->empty()) co_return std::optional<FileMetadata>{};
  const std::filesystem::path path = answer->front();
  if (!is_local_path(path)) co_return fail("Der ausgewählte Dateipfad ist nicht verfügbar.");
  auto metadata = co_await pending_file_metadata(runtime, path);
  if (!metadata) co_return metadata.failure();
  metadata->upload_token = new_upload_token();
  // The lifetime is counted from here, after hashing, so a slow read of a large file does not use
  // it up.
  PendingUpload upload = file_upload(path, *metadata, Clock::now() + kPendingUploadLifetime);
  auto inserted = co_await insert_pending_upload(state, metadata->upload_token, std::move(upload));
  if (!inserted) co_return inserted.failure();
  co_return std::optional<FileMetadata>(std::move(metadata).value());
}

async::Task<Result<std::vector<FileMetadata>>> pick_pending_files(AppHandle& app,
                                                                  async::Runtime& runtime,
                                                                  const PendingUploadState& state,
                                                                  const PickerKind& kind,
                                                                  std::size_t limit) {
  FileDialogRequest request = dialog_for(kind, true);
  FileDialogAnswer answer = co_await show_file_dialog(app, std::move(request));
  std::vector<std::filesystem::path> chosen = answer ? std::move(*answer) : decltype(chosen){};
  // Surplus files are dropped silently rather than refused: with a limit of 12 and 15 chosen, the
  // first 12 stay.
  if (chosen.size() > limit) chosen.resize(limit);

  std::vector<FileMetadata> examined;
  for (const auto& path : chosen) {
    // One unusable path ends the whole call. Nothing has been staged yet, so there is nothing to
    // undo.
    if (!is_local_path(path)) co_return fail("Ein ausgewählter Dateipfad ist nicht verfügbar.");
    auto metadata = co_await pending_file_metadata(runtime, path);
    if (!metadata) co_return metadata.failure();
    examined.push_back(std::move(metadata).value());
  }

  // The batch shares one expiry, so files picked together also lapse together.
  const auto expires_at = Clock::now() + kPendingUploadLifetime;
  std::vector<std::string> staged;
  // `chosen` and `examined` match index by index, because each path above either added one entry
  // or ended the call.
  for (std::size_t i = 0; i < examined.size(); ++i) {
    examined[i].upload_token = new_upload_token();
    PendingUpload upload = file_upload(chosen[i], examined[i], expires_at);
    auto inserted =
        co_await insert_pending_upload(state, examined[i].upload_token, std::move(upload));
    if (!inserted) {
      // The front end never learns these tokens: they would only block room until expiry.
      co_await discard_tokens(state, std::move(staged));
      co_return inserted.failure();
    }
    // Recorded only after a successful insert, so a rollback erases just what this call added.
    staged.push_back(examined[i].upload_token);
  }
  co_return examined;
}

}  // namespace tavelo::uploads
