/*
 * Sends one staged upload to object storage with a PUT. The method and URL are checked first and
 * only then is the token taken from the pending table, so a refused URL leaves the token usable
 * while any later failure spends it. The body comes from the clipboard bytes or from a file opened
 * on the blocking pool, a filtered set of the caller's headers is added, and the response yields
 * the object's version id when it carries a usable one.
 */
#include "uploads/presigned_upload.h"

#include "common/text.h"
#include "http/client_kinds.h"
#include "uploads/blocking_job.h"
#include "uploads/open_file.h"
#include "uploads/pending_upload_store.h"
#include "uploads/upload_requests.h"

namespace tavelo::uploads {

namespace {

std::string upper_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

// `host` must already be lower case, and the settings too, since the comparison is exact. The dot
// in the prefix ends the bucket name: bucket "a" matches "a.s3." but not "ab.s3.".
bool is_bucket_host(const UploadSettings& settings, std::string_view host) {
  if (!host.ends_with(settings.storage_domain)) return false;
  for (const auto& bucket : settings.buckets) {
    // Also admits bucket + ".s3" + storage domain, whose own dot follows ".s3".
    if (host.starts_with(bucket + ".s3.") || host.starts_with(bucket + ".s3-")) return true;
  }
  return false;
}

// Names compare without regard to case. A header that fails this test is dropped silently, so a
// Content-Length or Host given by the caller is not passed on.
bool is_forwarded(std::string_view name) {
  const std::string lower = lower_ascii(name);
  return lower == "content-type" || lower == "if-none-match" || lower.starts_with("x-amz-");
}

bool is_space(char c) { return c == ' ' || c == '\t'; }

// The checked file stays open: the upload streams this descriptor, never the path again.
struct OpenJob {
  std::filesystem::path path;
  std::optional<Result<std::shared_ptr<const OpenFile>>> operator()() const {
    auto opened = open_regular_file(path);
    if (!opened) return opened.failure();
    // Shared so that the request body can keep the descriptor open after this job's result is
    // gone.
    return std::make_shared<const OpenFile>(std::move(opened).value());
  }
  static std::optional<Result<std::shared_ptr<const OpenFile>>> failed(
      const std::string& description) {
    return fail("Datei konnte nicht geöffnet werden: " + description);
  }
};

}  // namespace

// The key is present even without a version, then as null.
Json to_json(const UploadFileResult& result) {
  return Json{{"objectVersionId",
               result.object_version_id ? Json(*result.object_version_id) : Json(nullptr)}};
}

Result<url::Url> validate_upload_url(const UploadSettings& settings, std::string_view text) {
  auto parsed = url::parse(text);
  if (!parsed) return fail("Ungültige Upload-URL.");
  // A URL without a host becomes an empty string here and is refused below.
  const std::string host = parsed->host ? lower_ascii(*parsed->host) : std::string();
  const bool host_ok =
      !host.empty() && (host == settings.uploads_host || is_bucket_host(settings, host));
  if (parsed->scheme != "https" || parsed->port || !parsed->username.empty() ||
      !parsed->password.empty() || !host_ok) {
    return fail("Die Upload-URL ist nicht erlaubt.");
  }
  return parsed;
}

std::optional<std::string> object_version_id(std::optional<std::string_view> header) {
  if (!header) return std::nullopt;
  // Runs before trimming, so a control or non-ASCII byte anywhere drops the whole value; tabs pass
  // here and are trimmed only at the ends.
  for (char c : *header) {
    const auto byte = static_cast<unsigned char>(c);
    if (c != '\t' && (byte < 32 || byte > 126)) return std::nullopt;
  }
  std::string_view text = *header;
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  // The length is measured after trimming: 1024 bytes pass where 1025 do not. The text "null"
  // counts as no version.
  if (text.empty() || text.size() > 1024 || text == "null") return std::nullopt;
  return std::string(text);
}

async::Task<Result<UploadFileResult>> upload_file(const PendingUploadState& state,
                                                  async::Runtime& runtime,
                                                  const http::ClientFactory& http,
                                                  const UploadSettings& settings,
                                                  UploadFileRequest request) {
  if (upper_ascii(request.method) != "PUT") co_return fail("Nur PUT-Uploads sind erlaubt.");
  auto url = validate_upload_url(settings, request.url);
  if (!url) co_return url.failure();
  auto taken = co_await take_pending_upload(state, std::move(request.upload_token));
  if (!taken) co_return taken.failure();

  // Storage gets the user's bytes only at the checked host: redirects are never followed.
  auto client =
      http.make(http::ClientOptions{std::chrono::seconds(1800), http::kDesktopUserAgent, false});
  if (!client) co_return client.failure();

  http::Request put;
  put.method = "PUT";
  put.url = url->href();
  std::uint64_t length = 0;
  if (const auto* clip = std::get_if<ClipboardSource>(&taken->source)) {
    put.body = *clip->bytes;
    length = clip->bytes->size();
  } else {
    const auto& path = std::get<FileSource>(taken->source).path;
    OpenJob job{path};
    auto done = co_await on_blocking_pool(runtime, std::move(job));
    auto& opened = *done;
    if (!opened) co_return opened.failure();
    const std::shared_ptr<const OpenFile>& file = *opened;
    length = file->size();
    http::FileBody body;
    body.path = path;
    body.length = length;
    body.fd = file->fd();
    // `done` and its share of the file end with this block, before the send; without this owner
    // the descriptor would be closed by then.
    body.owner = file;
    put.body = std::move(body);
  }
  for (const auto& [name, value] : request.headers) {
    if (!is_forwarded(name)) continue;
    http::Header header{name, value};
    // One malformed header fails the whole upload rather than being skipped.
    if (auto checked = http::check_header(header); !checked) {
      co_return fail("Upload fehlgeschlagen: " + checked.error());
    }
    put.headers.push_back(std::move(header));
  }
  put.headers.push_back({"Content-Length", std::to_string(length)});

  auto response = co_await client->send(std::move(put));
  if (!response) co_return fail("Upload fehlgeschlagen: " + response.error());
  // Redirects are not followed, so a 3xx answer ends here as a failure too.
  if (response->status < 200 || response->status > 299) {
    co_return fail("Upload antwortete mit Status " + std::to_string(response->status) + ".");
  }
  co_return UploadFileResult{object_version_id(response->header("x-amz-version-id"))};
}

}  // namespace tavelo::uploads

namespace tavelo::json {

Result<uploads::UploadFileRequest> FromJson<uploads::UploadFileRequest>::read(const Json& value) {
  constexpr std::string_view kName = "UploadFileRequest";
  // An array must give its values in this key order: token, URL, method, headers.
  auto object =
      uploads::detail::record_object(value, kName, {"uploadToken", "url", "method", "headers"});
  if (!object) return object.failure();
  uploads::UploadFileRequest request;
  Json headers;
  RecordReader reader(*object, kName);
  reader.required("uploadToken", request.upload_token)
      .required("url", request.url)
      .required("method", request.method)
      .required("headers", headers);
  // Must come before the map check: after a failed read `headers` may still be null, and its type
  // error would hide the reader's.
  if (reader.failed()) return reader.finish(std::move(request));
  if (!headers.is_object()) return invalid_type(headers, "a map");
  for (const auto& [name, field] : headers.items()) {
    if (!field.is_string()) return invalid_type(field, "a string");
    request.headers.emplace_back(name, field.get<std::string>());
  }
  return request;
}

}  // namespace tavelo::json
