/*
 * Sends voice memos and messenger images to the mobile API as multipart requests under the user's
 * session. Memos arrive as base64 text in the request, while images come from the pending upload
 * table, either as bytes in memory or as a file read on the blocking pool. Both are checked for
 * type and size and then share one authenticated path, which gets a token, sends, and repeats once
 * with a renewed token if the first was rejected. Failures reach the caller as results with a
 * message.
 */
#include "uploads/multipart_upload.h"

#include "auth/session_texts.h"
#include "auth/tokens.h"
#include "auth/unicode_trim.h"
#include "common/text.h"
#include "http/client_kinds.h"
#include "uploads/blocking_job.h"
#include "uploads/multipart_body.h"
#include "uploads/open_file.h"
#include "uploads/pending_upload_store.h"
#include "uploads/strict_base64.h"
#include "uploads/upload_file_name.h"
#include "uploads/upload_requests.h"

namespace tavelo::uploads {

namespace {

// The memo id becomes a path segment: "." and ".." would climb out of the memo's route.
bool is_memo_id(std::string_view id) {
  // The length cap and the character list below leave no slash, percent sign or question mark, so
  // the id stays a single path segment and needs no escaping.
  if (id.empty() || id.size() > 128 || id == "." || id == "..") return false;
  for (char c : id) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '.' || c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

// Reads a staged file on the blocking pool under the multipart limit. An oversized file is
// reported through `too_large`, which the caller must test apart from a failed read.
struct ReadJob {
  std::filesystem::path path;
  std::optional<Result<FileBytes>> operator()() const {
    return read_regular_file(path, kMaxMultipartBytes);
  }
  static std::optional<Result<FileBytes>> failed(const std::string& description) {
    return fail("Datei konnte nicht geöffnet werden: " + description);
  }
};

}  // namespace

// Failures before a response, whether from the client, the form or the transport, become
// `ApiError::Message`; only a received response goes through `parse_api_response`.
async::Task<auth::ApiResult> send_multipart(const auth::SessionServices& services,
                                            std::string method, std::string path,
                                            std::string access_token, std::string file_name,
                                            std::string content_type, std::string bytes) {
  auto client = services.http.make(
      http::ClientOptions{std::chrono::seconds(600), http::kDesktopUserAgent, false});
  if (!client) co_return auth::ApiError::Message(client.error());
  // Each call makes its own boundary, so a retry builds its body anew.
  auto form = multipart_form_file("file", file_name, content_type, bytes, new_multipart_boundary());
  if (!form) co_return auth::ApiError::Message(form.error());

  http::Request request;
  request.method = std::move(method);
  request.url = services.mobile.base_url + path;
  request.headers = {{"Accept", "application/json"},
                     {"x-fenro-app-id", "tavelo"},
                     {"x-fenro-app-bundle-id", "com.fenro.tavelo"},
                     {"x-fenro-platform", "macos"},
                     {"x-fenro-messenger-contract-version", "4"},
                     {"Authorization", "Bearer " + access_token, true},
                     {"Content-Type", form->content_type}};
  request.body = std::move(form->body);
  auto response = co_await client->send(std::move(request));
  if (!response) co_return auth::ApiError::Message(response.error());
  co_return auth::parse_api_response(std::move(response).value());
}

async::Task<Result<Json>> authenticated_multipart_request(const auth::DesktopAuthState& state,
                                                          std::string method, std::string path,
                                                          std::string file_name,
                                                          std::string content_type,
                                                          std::string bytes) {
  // The path is checked before the tokens are fetched, so a bad one ends the call without touching
  // the session.
  if (auto checked = auth::validate_api_path(path); !checked) co_return checked.failure();
  auto tokens = co_await auth::ensure_tokens(state);
  if (!tokens) co_return tokens.failure();
  const auto services = state.services;
  // Name, type and bytes are passed as copies, because a second attempt may need them. This keeps
  // another copy of the file in memory during the first attempt.
  auth::ApiResult first = co_await send_multipart(*services, method, path, tokens->access_token,
                                                  file_name, content_type, bytes);
  if (auto* value = std::get_if<Json>(&first)) co_return std::move(*value);
  // Only a rejected token leads to a retry. Other errors end here, so a request that failed for
  // another reason is not sent twice.
  if (!std::get<auth::ApiError>(first).unauthorized()) {
    co_return fail(std::get<auth::ApiError>(first).message());
  }
  // The token that was actually sent is cleared before the refresh, and the retry uses the one the
  // refresh returns.
  co_await auth::clear_rejected_access_token(state, tokens->access_token);
  auto renewed = co_await auth::refresh_tokens(state);
  if (!renewed) co_return renewed.failure();
  // No third attempt follows, so the arguments can now be moved instead of copied.
  auth::ApiResult second =
      co_await send_multipart(*services, std::move(method), std::move(path), renewed->access_token,
                              std::move(file_name), std::move(content_type), std::move(bytes));
  if (auto* value = std::get_if<Json>(&second)) co_return std::move(*value);
  if (!std::get<auth::ApiError>(second).unauthorized()) {
    co_return fail(std::get<auth::ApiError>(second).message());
  }
  // The renewed token was refused as well, so it is dropped too and the call ends with the
  // session-expired text.
  co_await auth::clear_rejected_access_token(state, renewed->access_token);
  co_return fail(auth::kSessionExpiredText);
}

async::Task<Result<Json>> upload_memo_content(const auth::DesktopAuthState& auth,
                                              MemoContentUploadRequest request) {
  const std::string memo_id(auth::trim_unicode_whitespace(request.memo_id));
  if (!is_memo_id(memo_id)) co_return fail("Die Sprachmemo-ID ist ungültig.");
  // Lower-casing makes the prefix test below ignore case. Parameters may follow the type:
  // "Audio/WebM;codecs=opus" passes as "audio/webm;codecs=opus".
  std::string content_type = lower_ascii(auth::trim_unicode_whitespace(request.content_type));
  if (!content_type.starts_with("audio/")) {
    co_return fail("Die Aufnahme besitzt kein unterstütztes Audioformat.");
  }
  // Refused by its length before decoding: the text of 25 MB is at most this long.
  const std::string_view text = auth::trim_unicode_whitespace(request.data_base64);
  // For 25,000,000 bytes this gives 25,000,002 / 3 * 4 = 33,333,336 characters. Surrounding
  // whitespace does not count, as the text is already trimmed.
  if (text.size() > (kMaxMultipartBytes + 2) / 3 * 4) {
    co_return fail("Die Sprachmemo ist leer oder größer als 25 MB.");
  }
  auto bytes = decode_base64_strict(text);
  if (!bytes) co_return fail("Die Sprachmemo-Aufnahme ist ungültig.");
  // Still needed after the length test, because 33,333,336 characters without padding decode to
  // 25,000,002 bytes.
  if (bytes->empty() || bytes->size() > kMaxMultipartBytes) {
    co_return fail("Die Sprachmemo ist leer oder größer als 25 MB.");
  }
  std::string path = "/api/mobile/messenger/memos/" + memo_id + "/content";
  std::string file_name = sanitize_upload_file_name(request.file_name, "tavelo-memo.webm");
  std::string method = "PUT";
  co_return co_await authenticated_multipart_request(auth, std::move(method), std::move(path),
                                                     std::move(file_name), std::move(content_type),
                                                     std::move(*bytes));
}

async::Task<Result<Json>> upload_messenger_image(const auth::DesktopAuthState& auth,
                                                 const PendingUploadState& uploads,
                                                 async::Runtime& runtime,
                                                 PendingMultipartUploadRequest request) {
  auto taken = co_await take_pending_upload(uploads, std::move(request.upload_token));
  if (!taken) co_return taken.failure();
  if (!taken->content_type.starts_with("image/")) {
    co_return fail("Für Nachrichten können hier nur Bilder ausgewählt werden.");
  }
  std::string bytes;
  if (const auto* clip = std::get_if<ClipboardSource>(&taken->source)) {
    // The staged bytes are shared and constant, so they are copied rather than moved.
    bytes = *clip->bytes;
  } else {
    // A picked file is read only now, so it may have changed or vanished since it was staged; a
    // failed read ends the upload.
    ReadJob job{std::get<FileSource>(taken->source).path};
    auto done = co_await on_blocking_pool(runtime, std::move(job));
    auto& read = *done;
    if (!read) co_return read.failure();
    if (read->too_large) co_return fail("Das Bild ist leer oder größer als 25 MB.");
    bytes = std::move(read->bytes);
  }
  // Applies to both sources. An empty file is not caught by the `too_large` test above and is
  // refused here.
  if (bytes.empty() || bytes.size() > kMaxMultipartBytes) {
    co_return fail("Das Bild ist leer oder größer als 25 MB.");
  }
  std::string method = "POST";
  std::string path = "/api/mobile/messenger/uploads/images";
  co_return co_await authenticated_multipart_request(
      auth, std::move(method), std::move(path), std::move(taken->file_name),
      std::move(taken->content_type), std::move(bytes));
}

}  // namespace tavelo::uploads

namespace tavelo::json {

Result<uploads::MemoContentUploadRequest> FromJson<uploads::MemoContentUploadRequest>::read(
    const Json& value) {
  constexpr std::string_view kName = "MemoContentUploadRequest";
  // These names match the `required` calls below one to one, so a new field has to be added in
  // both places.
  auto object = uploads::detail::record_object(value, kName,
                                               {"memoId", "fileName", "contentType", "dataBase64"});
  if (!object) return object.failure();
  uploads::MemoContentUploadRequest request;
  RecordReader reader(*object, kName);
  reader.required("memoId", request.memo_id)
      .required("fileName", request.file_name)
      .required("contentType", request.content_type)
      .required("dataBase64", request.data_base64);
  return reader.finish(std::move(request));
}

Result<uploads::PendingMultipartUploadRequest>
FromJson<uploads::PendingMultipartUploadRequest>::read(const Json& value) {
  constexpr std::string_view kName = "PendingMultipartUploadRequest";
  // The token is the only input: file name, type and content come from the staged entry, not from
  // this request.
  auto object = uploads::detail::record_object(value, kName, {"uploadToken"});
  if (!object) return object.failure();
  uploads::PendingMultipartUploadRequest request;
  RecordReader reader(*object, kName);
  reader.required("uploadToken", request.upload_token);
  return reader.finish(std::move(request));
}

}  // namespace tavelo::json
