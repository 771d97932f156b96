/*
 * Answers the IPC commands for uploads: a handler reads its argument, if it has one, awaits the
 * matching upload function and turns the Result into an error or a value reply. The pending table
 * in `call.states().uploads` is the state that ties the commands together, since discarding,
 * duplicating and uploading find a staged entry there by its token. Handlers that use the runtime
 * test for it first and answer with an error when it is not installed.
 */
#include "uploads/upload_commands.h"

#include "uploads/clipboard_staging.h"
#include "uploads/file_pickers.h"
#include "uploads/multipart_upload.h"
#include "uploads/pending_upload_store.h"
#include "uploads/presigned_upload.h"

namespace tavelo::uploads {

namespace {

constexpr const char* kNoRuntimeText = "Die Dateiauswahl ist nicht verfügbar.";

// `call` and `kind` are references used after suspension, so both must outlive the task.
async::Task<IpcReply> pick_one(CommandCall& call, const PickerKind& kind) {
  auto& state = call.states().uploads;
  if (!state.runtime) co_return IpcReply::error(kNoRuntimeText);
  auto picked = co_await pick_pending_file(call.app(), *state.runtime, state, kind);
  if (!picked) co_return IpcReply::error(picked.error());
  // The Result tells failure from success; an empty optional inside it is a success without a
  // file, answered as null.
  if (!*picked) co_return IpcReply::value(Json(nullptr));
  co_return IpcReply::value(to_json(**picked));
}

async::Task<IpcReply> pick_many(CommandCall& call, const PickerKind& kind) {
  auto& state = call.states().uploads;
  if (!state.runtime) co_return IpcReply::error(kNoRuntimeText);
  auto picked =
      co_await pick_pending_files(call.app(), *state.runtime, state, kind, kMaxPickedFiles);
  if (!picked) co_return IpcReply::error(picked.error());
  // Starts as an array, so an empty pick is answered as [] and not as null.
  OrderedJson list = OrderedJson::array();
  for (const auto& metadata : *picked) list.push_back(to_json(metadata));
  co_return IpcReply::value(list);
}

}  // namespace

async::Task<IpcReply> discard_upload_token_command(CommandCall& call) {
  auto token = call.arg<std::string>("uploadToken");
  auto removed = co_await discard_upload_token(call.states().uploads, std::move(token));
  // Only a token of the wrong length is an error; an unknown one is answered with false.
  if (!removed) co_return IpcReply::error(removed.error());
  co_return IpcReply::value(Json(*removed));
}

// The old token stays usable beside the new one, and both expire at the same time.
async::Task<IpcReply> duplicate_upload_token_command(CommandCall& call) {
  auto token = call.arg<std::string>("uploadToken");
  auto fresh = co_await duplicate_upload_token(call.states().uploads, std::move(token));
  if (!fresh) co_return IpcReply::error(fresh.error());
  co_return IpcReply::value(Json(*fresh));
}

// Not a coroutine: it hands back the task of `pick_one` as it is. The other pickers below work the
// same way.
async::Task<IpcReply> pick_messenger_image_command(CommandCall& call) {
  return pick_one(call, messenger_image_picker());
}
async::Task<IpcReply> pick_document_file_command(CommandCall& call) {
  return pick_one(call, document_picker());
}
async::Task<IpcReply> pick_document_files_command(CommandCall& call) {
  return pick_many(call, document_picker());
}
async::Task<IpcReply> pick_media_file_command(CommandCall& call) {
  return pick_one(call, media_picker());
}
async::Task<IpcReply> pick_media_files_command(CommandCall& call) {
  return pick_many(call, media_picker());
}

async::Task<IpcReply> stage_clipboard_file_command(CommandCall& call) {
  auto request = call.arg<StageClipboardFileRequest>("request");
  auto staged = co_await stage_clipboard_file(call.states().uploads, std::move(request));
  if (!staged) co_return IpcReply::error(staged.error());
  co_return IpcReply::value(to_json(*staged));
}

async::Task<IpcReply> upload_file_command(CommandCall& call) {
  auto request = call.arg<UploadFileRequest>("request");
  auto& states = call.states();
  // Both are dereferenced below, so both are tested first; either one missing gives the same text.
  if (!states.uploads.runtime || !states.auth.services) co_return IpcReply::error(kNoRuntimeText);
  const auto services = states.auth.services;
  // Lives in this coroutine's frame, because `upload_file` uses it by reference until it is done.
  const UploadSettings settings;
  auto uploaded = co_await upload_file(states.uploads, *states.uploads.runtime, services->http,
                                       settings, std::move(request));
  if (!uploaded) co_return IpcReply::error(uploaded.error());
  co_return IpcReply::value(to_json(*uploaded));
}

// Passes on only the auth state and the request, hence no runtime test here.
async::Task<IpcReply> upload_memo_content_command(CommandCall& call) {
  auto request = call.arg<MemoContentUploadRequest>("request");
  auto sent = co_await upload_memo_content(call.states().auth, std::move(request));
  if (!sent) co_return IpcReply::error(sent.error());
  co_return IpcReply::value(*sent);
}

async::Task<IpcReply> upload_messenger_image_command(CommandCall& call) {
  auto request = call.arg<PendingMultipartUploadRequest>("request");
  auto& states = call.states();
  if (!states.uploads.runtime) co_return IpcReply::error(kNoRuntimeText);
  auto sent = co_await upload_messenger_image(states.auth, states.uploads, *states.uploads.runtime,
                                              std::move(request));
  if (!sent) co_return IpcReply::error(sent.error());
  co_return IpcReply::value(*sent);
}

}  // namespace tavelo::uploads
