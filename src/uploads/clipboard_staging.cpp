/*
 * Turns pasted media, sent as base64 text, into a pending upload held in memory, and returns its
 * description with a new token that stands for it. The request is read from JSON and then checked
 * by length, media type and content in that order, so the cheap refusals come before decoding. The
 * bytes go into the shared upload table with an expiry time; the caller receives only the
 * metadata.
 */
#include "uploads/clipboard_staging.h"

#include <memory>

#include "auth/unicode_trim.h"
#include "common/text.h"
#include "uploads/pending_upload_store.h"
#include "uploads/strict_base64.h"
#include "uploads/upload_file_name.h"
#include "uploads/upload_requests.h"

namespace tavelo::uploads {


async::Task<Result<FileMetadata>> stage_clipboard_file(const PendingUploadState& state,
                                                       StageClipboardFileRequest request) {
  // Refused by its length before anything else looks at it.
  if (request.data_base64.size() > kMaxClipboardBase64Length) {
    co_return fail("Das eingefügte Medium ist größer als 25 MB.");
  }
  std::string content_type = lower_ascii(auth::trim_unicode_whitespace(request.content_type));
  const auto extension = media_extension_for_content_type(content_type);
  if (!extension) co_return fail("Dieses Bild- oder Videoformat wird nicht unterstützt.");
  auto decoded = decode_base64_strict(auth::trim_unicode_whitespace(request.data_base64));
  if (!decoded) co_return fail("Das eingefügte Medium ist ungültig.");
  // The length check above is not enough: 34,000,000 base64 characters can decode to 25,500,000
  // bytes, more than the 25,000,000 allowed.
  if (decoded->empty() || decoded->size() > kMaxClipboardBytes) {
    co_return fail("Das eingefügte Medium ist leer oder größer als 25 MB.");
  }
  FileMetadata metadata;
  metadata.file_name = staged_media_file_name(request.file_name, *extension);
  metadata.content_type = content_type;
  metadata.size_bytes = decoded->size();
  metadata.sha256 = sha256_hex(*decoded);
  metadata.upload_token = new_upload_token();
  // Size and digest have to be taken before this line, because the move gives up the decoded
  // buffer.
  auto bytes = std::make_shared<const std::string>(std::move(*decoded));
  PendingUpload upload{ClipboardSource{std::move(bytes)}, metadata.file_name,
                       std::move(content_type), Clock::now() + kPendingUploadLifetime};
  auto inserted = co_await insert_pending_upload(state, metadata.upload_token, std::move(upload));
  // A refused insert returns its failure, and the token just made is never handed out.
  if (!inserted) co_return inserted.failure();
  co_return metadata;
}

}  // namespace tavelo::uploads

namespace tavelo::json {

Result<uploads::StageClipboardFileRequest> FromJson<uploads::StageClipboardFileRequest>::read(
    const Json& value) {
  constexpr std::string_view kName = "StageClipboardFileRequest";
  auto object =
      uploads::detail::record_object(value, kName, {"fileName", "contentType", "dataBase64"});
  if (!object) return object.failure();
  uploads::StageClipboardFileRequest request;
  RecordReader reader(*object, kName);
  reader.required("fileName", request.file_name)
      .required("contentType", request.content_type)
      .required("dataBase64", request.data_base64);
  return reader.finish(std::move(request));
}

}  // namespace tavelo::json
