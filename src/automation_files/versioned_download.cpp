/*
 * Fetches one byte range of a stored file version and returns it as base64 with the plan's
 * metadata. download_chunk reads the plan, matches the version, checks the URL and computes the
 * range before it makes a client, so a bad request fails without network traffic. The client's
 * head and body callbacks then share one ChunkCheck, which refuses a wrong answer as it arrives
 * and keeps the reason. Only a body of exactly the expected size becomes a FileChunk.
 */
#include "automation_files/versioned_download.h"

#include <limits>
#include <memory>

#include "url/url.h"

namespace tavelo::automation_files {

namespace {

// One text covers the whole group of checks in trusted_url, so the caller can't tell which of them
// failed.
constexpr const char* kBoundaryText =
    "Download authority failed its file, region or integrity boundary.";

// Accepts either letter case; download_chunk lowers the digest when it fills the chunk.
bool is_sha256(std::string_view text) {
  if (text.size() != 64) return false;
  for (char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
  }
  return true;
}

// Changes ASCII letters only and ignores the locale; other bytes pass through as they are.
std::string lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return text;
}

// Form-data decoding of one name or value: "+" is a space, then percent escapes.
std::string form_decode(std::string_view text) {
  // Plus signs are replaced before the percent escapes are decoded, so an escaped plus survives:
  // "a%2Bb+c" becomes "a+b c". The other order would turn it into a space as well.
  std::string plus(text);
  for (char& c : plus) {
    if (c == '+') c = ' ';
  }
  return url::percent_decode(plus);
}

// Collects every value of a name in query order, keeping duplicates so that the caller can insist
// on exactly one. An absent query gives an empty list, while a name without "=" gives one empty
// string.
std::vector<std::string> query_values(const std::optional<std::string>& query,
                                      std::string_view name) {
  std::vector<std::string> values;
  if (!query) return values;
  std::string_view rest = *query;
  while (true) {
    const auto amp = rest.find('&');
    const auto pair = rest.substr(0, amp);
    if (!pair.empty()) {
      const auto eq = pair.find('=');
      // The name is decoded before the comparison, so "version%49d=x" also counts as a versionId
      // and can't slip in as an unnoticed second one.
      if (form_decode(pair.substr(0, eq)) == name)
        values.push_back(eq == std::string_view::npos ? "" : form_decode(pair.substr(eq + 1)));
    }
    if (amp == std::string_view::npos) break;
    rest.remove_prefix(amp + 1);
  }
  return values;
}

bool is_visible_ascii(std::string_view text) {
  for (char ch : text) {
    // The cast keeps bytes above 127 from comparing as negative numbers where char is signed.
    const auto c = static_cast<unsigned char>(ch);
    if (c != '\t' && (c < 32 || c > 126)) return false;
  }
  return true;
}

// The answer of one ranged GET, judged as it arrives.
struct ChunkCheck {
  // Without a range the expected count is 0, so append refuses the first byte of a body. The
  // reservation stays small because range() caps the count at kMaxChunkBytes.
  explicit ChunkCheck(const std::optional<ByteRange>& byte_range)
      : range(byte_range), expected(byte_range ? byte_range->count : 0) {
    received.reserve(static_cast<std::size_t>(expected));
  }

  Result<void> judge_head(const http::Response& head) {
    // Set before the status is judged, so a refused head still counts as seen and isn't judged a
    // second time after the send.
    head_seen = true;
    if (!range) {
      if (head.status != 200) return refuse("Empty file could not be downloaded.");
      return {};
    }
    if (head.status != 206)
      return refuse("File range request returned HTTP " + std::to_string(head.status) + ".");
    const auto content_range = head.header("Content-Range");
    // The match is exact, total size included: a file whose size no longer equals the plan's is
    // refused even when the same bytes are offered.
    if (!content_range || !is_visible_ascii(*content_range) ||
        *content_range != range->content_range)
      return refuse("File server returned a different range or version size.");
    return {};
  }

  // The buffer never grows past the expected count.
  Result<void> append(std::string_view piece) {
    // The subtraction can't wrap because received never exceeds expected. With 10 expected and 8
    // held, a piece of 3 is refused whole and the buffer stays at 8.
    if (piece.size() > expected - received.size())
      return refuse("File server exceeded the requested range.");
    received.append(piece);
    return {};
  }

  // Keeps the text in verdict as well as returning it, so download_chunk can report this reason
  // whatever error the client gives for the stopped transfer.
  Result<void> refuse(std::string text) {
    verdict = text;
    return fail(std::move(text));
  }

  std::optional<ByteRange> range;
  std::uint64_t expected;
  std::string received;
  bool head_seen = false;
  std::optional<std::string> verdict;
};

}  // namespace

// Standard base64 with padding: three bytes form a 24-bit number that is cut into four 6-bit
// indexes. "Man" gives "TWFu", "Ma" gives "TWE=" and "M" gives "TQ=="; empty input gives an empty
// string.
std::string base64_encode(std::string_view bytes) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // Rounds up to whole groups of three: 5 bytes reserve (5 + 2) / 3 * 4 = 8 characters.
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    // Each byte goes through unsigned char first; a negative char would otherwise spread its sign
    // bits over the neighbouring bytes.
    const auto n = (static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << 16) |
                   (static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8) |
                   static_cast<unsigned char>(bytes[i + 2]);
    for (int shift : {18, 12, 6, 0}) out.push_back(kAlphabet[(n >> shift) & 63]);
  }
  if (const auto left = bytes.size() - i; left > 0) {
    std::uint32_t n = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << 16;
    if (left == 2) n |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8;
    out.push_back(kAlphabet[(n >> 18) & 63]);
    out.push_back(kAlphabet[(n >> 12) & 63]);
    out.push_back(left == 2 ? kAlphabet[(n >> 6) & 63] : '=');
    out.push_back('=');
  }
  return out;
}

OrderedJson to_json(const FileChunk& chunk) {
  OrderedJson out;
  out["bytesBase64"] = chunk.bytes_base64;
  out["contentType"] = chunk.content_type;
  out["fileId"] = chunk.file_id;
  out["name"] = chunk.name;
  out["offset"] = chunk.offset;
  out["sha256"] = chunk.sha256;
  out["sizeBytes"] = chunk.size_bytes;
  out["versionId"] = chunk.version_id;
  return out;
}

Result<url::Url> trusted_url(std::string_view storage_host, std::string_view workspace_id,
                             std::string_view file_id, const DownloadPlan& plan) {
  auto parsed = url::parse(plan.download_url);
  if (!parsed) return fail("Invalid download authority.");
  // The path must name this workspace and this file, so a plan for another file can't be used even
  // on the right host.
  const std::string prefix =
      "/workspaces/" + std::string(workspace_id) + "/files/" + std::string(file_id) + "/versions/";
  if (!parsed->path.starts_with(prefix))
    return fail("Download authority is outside the requested file.");
  const std::string_view rest = std::string_view(parsed->path).substr(prefix.size());
  const auto versions = query_values(parsed->query, "versionId");
  // A missing port counts as 443. What follows the prefix must be a single path segment ending in
  // "-" and the plan's version: for version "v7", "abc-v7" passes while "abc-v8" and "x/abc-v7"
  // don't. The query needs exactly one versionId, and it must not be empty.
  const bool ok = parsed->scheme == "https" && parsed->host == storage_host &&
                  parsed->port.value_or(443) == 443 && parsed->username.empty() &&
                  parsed->password.empty() && !parsed->fragment && plan.file_id == file_id &&
                  !plan.version_id.empty() && rest.find('/') == std::string_view::npos &&
                  rest.ends_with("-" + plan.version_id) && versions.size() == 1 &&
                  !versions[0].empty() && is_sha256(plan.sha256);
  if (!ok) return fail(kBoundaryText);
  return std::move(parsed).value();
}

// Clips the request to the end of the file. For offset 1048576, length 1048576 and size 1500000,
// last is 1499999: the header asks for "bytes=1048576-1499999" and the count is 451424.
Result<std::optional<ByteRange>> range(std::uint64_t offset, std::uint32_t length,
                                       std::uint64_t size) {
  if (length == 0 || length > kMaxChunkBytes || (size != 0 && offset >= size))
    return fail("Requested file range is invalid.");
  // An empty file has no byte to name in a range, so only offset 0 is accepted; the length must
  // still be within its limits.
  if (size == 0) {
    if (offset != 0) return fail("Requested file range is invalid.");
    return std::optional<ByteRange>();
  }
  // Length is at least 1 here, so length - 1 can't wrap, and the test proves that the end position
  // fits in 64 bits.
  if (offset > std::numeric_limits<std::uint64_t>::max() - (length - 1))
    return fail("File range overflow.");
  const std::uint64_t end = offset + length - 1;
  const std::uint64_t last = std::min(end, size - 1);
  const std::string span = std::to_string(offset) + "-" + std::to_string(last);
  return std::optional<ByteRange>(
      ByteRange{"bytes=" + span, "bytes " + span + "/" + std::to_string(size), last - offset + 1});
}

async::Task<Result<FileChunk>> download_chunk(DownloadServices services, Json plan_json,
                                              std::string workspace_id, std::string file_id,
                                              std::optional<std::string> requested_version_id,
                                              std::uint64_t offset, std::uint32_t length) {
  auto plan = json::read<DownloadPlan>(plan_json);
  if (!plan)
    co_return fail("The Workspace API does not provide a complete versioned download plan.");
  // When the caller names a version, a plan for a different one is refused, so chunks of two
  // versions aren't mixed.
  if (requested_version_id && *requested_version_id != plan->version_id)
    co_return fail("The download version changed.");
  auto url = trusted_url(services.storage_host, workspace_id, file_id, *plan);
  if (!url) co_return url.failure();
  auto byte_range = range(offset, length, plan->size_bytes);
  if (!byte_range) co_return byte_range.failure();
  http::ClientOptions options{std::chrono::seconds(25), "TaveloDesktopAutomation/1.0", false};
  options.connect_timeout = std::chrono::seconds(5);
  auto client = services.http.make(options);
  if (!client) co_return fail("The file transfer client could not start.");

  // The head is judged the moment it arrives and the body stops at the first byte past the
  // range, so a server that ignores the range or sends too much cannot hold the download.
  auto check = std::make_shared<ChunkCheck>(*byte_range);
  http::Request request;
  request.url = url->href();
  // For an empty file no Range header is sent, and judge_head then expects a plain 200.
  if (*byte_range) request.headers.push_back({"Range", (*byte_range)->range});
  request.on_head = [check](const http::Response& head) { return check->judge_head(head); };
  request.on_body = [check](std::string_view piece) { return check->append(piece); };
  auto response = co_await client->send(std::move(request));
  if (!response) {
    // The check's own reason comes first; without one, head_seen separates a transfer that broke
    // off from one that never got an answer.
    if (check->verdict) co_return fail(*check->verdict);
    co_return fail(check->head_seen ? "File transfer was interrupted."
                                    : "The authorized file range could not be downloaded.");
  }
  if (!check->head_seen) {
    // Only a head check that did not run leaves this unset; judge the complete answer.
    if (auto judged = check->judge_head(*response); !judged) co_return judged.failure();
  }
  // Testing for too few bytes is enough, since append has already refused too many.
  if (check->received.size() < check->expected)
    co_return fail("File server returned an incomplete range.");
  const std::string& received = check->received;
  // The digest and size describe the whole version and come from the plan; they aren't computed
  // from this chunk.
  co_return FileChunk{
      base64_encode(received), plan->content_type, plan->file_id,   plan->name, offset,
      lower(plan->sha256),     plan->size_bytes,   plan->version_id};
}

}  // namespace tavelo::automation_files

namespace tavelo::json {

// Accepts a plan as an object or as an array of its seven values. The array is first turned into
// an object, so both forms pass through the same required-field checks; its index order is
// therefore part of the format.
Result<automation_files::DownloadPlan> FromJson<automation_files::DownloadPlan>::read(
    const Json& value) {
  Json object = value;
  if (value.is_array()) {
    if (value.size() != 7) return fail("invalid length");
    object = Json{{"fileId", value[0]},     {"versionId", value[1]}, {"downloadUrl", value[2]},
                  {"sizeBytes", value[3]},  {"sha256", value[4]},    {"name", value[5]},
                  {"contentType", value[6]}};
  } else if (!value.is_object()) {
    return invalid_type(value, "struct DownloadPlan");
  }
  automation_files::DownloadPlan plan;
  RecordReader reader(object, "DownloadPlan");
  reader.required("fileId", plan.file_id)
      .required("versionId", plan.version_id)
      .required("downloadUrl", plan.download_url)
      .required("sizeBytes", plan.size_bytes)
      .required("sha256", plan.sha256)
      .required("name", plan.name)
      .required("contentType", plan.content_type);
  return reader.finish(std::move(plan));
}

}  // namespace tavelo::json
