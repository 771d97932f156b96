/*
 * Downloads a meeting's or a whole workspace's calendar and opens it in the system's default app.
 * The two commands at the end check their arguments and build the request URL, then share
 * download_calendar, which gets an access token, fetches the file under a size limit, saves it and
 * opens it. Saving goes through a private per-user directory, where old exports are cleared first.
 * Each step runs only if the one before it succeeded, so nothing reaches the disk unless the
 * download was complete and within the limit.
 */
#include "workspaces/calendar_export.h"

#include <fcntl.h>
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <system_error>

#include "auth/keyring.h"
#include "auth/unicode_trim.h"
#include "common/private_directory.h"
#include "common/user_base_directory.h"
#include "http/client_kinds.h"
#include "url/percent_encoding.h"
#include "workspaces/workspace_checks.h"
#include "workspaces/workspace_leases.h"

namespace tavelo::workspaces {

namespace {

namespace fs = std::filesystem;

constexpr const char* kPrepareText = "Der Kalenderexport konnte nicht vorbereitet werden.";
constexpr const char* kTooLargeText = "Der Kalenderexport überschreitet die Sicherheitsgrenze.";
constexpr const char* kSaveText = "Der Kalenderexport konnte nicht lokal gespeichert werden.";
constexpr auto kKeepExports = std::chrono::hours(24);

// Cuts the hex digits into groups of 8, 4, 4, 4 and the rest. It needs at least 20 digits, since
// substr throws when its start lies past the end; 32 digits give a last group of 12.
std::string uuid_v4() {
  const std::string hex = auth::random_uuid_hex();
  return hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" +
         hex.substr(16, 4) + "-" + hex.substr(20);
}

// The per-user directory: ours, a real directory and closed to everyone else, or refused.
Result<fs::path> private_directory(const fs::path& base) {
  const fs::path dir = base / ("tavelo-calendar-" + std::to_string(::getuid()));
  if (!ensure_private_directory(dir)) return fail(kSaveText);
  return dir;
}

void remove_old_exports(const fs::path& dir) {
  // Cleanup is best effort: if the directory cannot be opened, the loop has no entries, and a
  // failed removal does not stop the new export.
  std::error_code ec;
  const auto cutoff = fs::file_time_type::clock::now() - kKeepExports;
  for (const auto& entry : fs::directory_iterator(dir, ec)) {
    // Only regular files ending in .ics are candidates, so subdirectories and other files stay.
    if (entry.path().extension() != ".ics" || !entry.is_regular_file(ec)) continue;
    if (entry.last_write_time(ec) < cutoff) fs::remove(entry.path(), ec);
  }
}

std::string file_url(const fs::path& path) {
  return "file://" + url::percent_encode(path.string(), url::EncodeSet::path);
}

async::Task<Result<void>> download_calendar(AppHandle& app, const auth::DesktopAuthState& auth,
                                            WorkspaceLeaseState& state, std::string workspace_id,
                                            std::string request_url, std::string prefix) {
  auto token = co_await ensure_workspace_access_token(state, auth, workspace_id);
  if (!token) co_return token.failure();
  auto client = auth.services->http.make(
      http::ClientOptions{std::chrono::seconds(30), http::kDesktopUserAgent, false});
  if (!client) co_return fail(kPrepareText);
  http::Request request;
  request.url = std::move(request_url);
  request.headers = {{"Authorization", "Bearer " + *token, true},
                     {"Accept", "text/calendar"},
                     {"x-fenro-app-id", "tavelo"}};
  // The status is judged first, then the declared length, then the body: a failed answer's
  // body is never read, so a large error page still reports its status.
  auto body = std::make_shared<std::string>();
  // The callbacks move away with the request, so they share ownership of the body and the flags
  // with this coroutine, which reads them after the send.
  auto too_large = std::make_shared<bool>(false);
  auto succeeded = std::make_shared<bool>(false);
  request.on_head = [too_large, succeeded](const http::Response& head) -> Result<void> {
    *succeeded = head.status >= 200 && head.status <= 299;
    // Returning success here lets the send go on, so that the status can be reported below.
    if (!*succeeded) return {};
    if (auto declared = head.header("Content-Length")) {
      std::uint64_t length = 0;
      const auto* end = declared->data() + declared->size();
      // The declared length counts only if the whole header parses as a number: "12abc" stops at
      // "a" and is ignored. The running count in on_body applies either way.
      if (std::from_chars(declared->data(), end, length).ptr == end && length > kMaxCalendarBytes) {
        *too_large = true;
        return fail(kTooLargeText);
      }
    }
    return {};
  };
  request.on_body = [body, too_large, succeeded](std::string_view piece) -> Result<void> {
    if (!*succeeded) return {};
    // Checked before appending, so the buffer never grows past the limit. With 1,048,000 bytes
    // held, a piece of 576 just fits and one of 577 fails.
    if (body->size() + piece.size() > kMaxCalendarBytes) {
      *too_large = true;
      return fail(kTooLargeText);
    }
    body->append(piece);
    return {};
  };
  auto response = co_await client->send(std::move(request));
  // Must come before the check of the response: a callback that refuses the data can make the send
  // fail too, and the user would then read that the export is unreachable instead of too large.
  if (*too_large) co_return fail(kTooLargeText);
  if (!response) co_return fail("Der Kalenderexport ist vorübergehend nicht erreichbar.");
  if (response->status == 401) {
    // The rejected token is passed along to name the lease that the server refused.
    co_await invalidate_rejected_workspace_lease(state, workspace_id, *token);
    co_return fail(kInvalidatedText);
  }
  if (response->status < 200 || response->status > 299)
    co_return fail("Der Kalenderexport ist fehlgeschlagen (" + std::to_string(response->status) +
                   ").");
  // Not the shared temporary directory: another user could make the directory's name there
  // first, and this user could not remove it.
  auto base = user_base_directory();
  if (!base) co_return fail(kSaveText);
  auto saved = save_calendar_file(*base, prefix, *body);
  if (!saved) co_return saved.failure();
  // If opening fails, the saved file stays in the directory until a later export finds it older
  // than 24 hours.
  if (auto opened = co_await app.async_open_url(file_url(*saved)); !opened)
    co_return fail("Der Kalender konnte nicht in der Standard-App geöffnet werden.");
  co_return Result<void>{};
}

}  // namespace

// Checks length and characters, not whether the date exists. "2024-01-01T00:00:00Z" has exactly
// the minimum of 20 characters; without the "Z" it has 19 and is refused.
Result<void> validate_calendar_boundary(std::string_view text) {
  const auto trimmed = auth::trim_unicode_whitespace(text);
  bool ok =
      trimmed.size() >= 20 && trimmed.size() <= 40 && trimmed.find('T') != std::string_view::npos;
  for (char c : trimmed) {
    if (!((c >= '0' && c <= '9') || c == '-' || c == ':' || c == '.' || c == '+' || c == 'T' ||
          c == 'Z'))
      ok = false;
  }
  if (!ok) return fail("Der Kalenderzeitraum ist ungültig.");
  return {};
}

Result<fs::path> save_calendar_file(const fs::path& base, std::string_view prefix,
                                    std::string_view body) {
  auto dir = private_directory(base);
  if (!dir) return dir.failure();
  remove_old_exports(*dir);
  const fs::path path = *dir / (std::string(prefix) + "-" + uuid_v4() + ".ics");
  // O_EXCL makes the open fail if the name already exists, so an existing file is never
  // overwritten, and O_NOFOLLOW refuses a symbolic link as the last path component.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return fail(kSaveText);
  std::size_t written = 0;
  // write may take only part of the data, so the loop continues from the count reached. A signal
  // before any byte was written causes a retry; any other error or a zero count leaves the loop
  // with the file incomplete. An empty body skips the loop and gives an empty file.
  while (written < body.size()) {
    const ssize_t n = ::write(fd, body.data() + written, body.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    written += static_cast<std::size_t>(n);
  }
  // Closed in its own statement so that the descriptor is released even after a failed write.
  // close can also report a late write error, so its result decides whether the file is kept.
  const bool closed = ::close(fd) == 0;
  if (written != body.size() || !closed) {
    ::unlink(path.c_str());
    return fail(kSaveText);
  }
  return path;
}

async::Task<Result<void>> tavelo_workspace_open_calendar(AppHandle& app,
                                                         const auth::DesktopAuthState& auth,
                                                         WorkspaceLeaseState& state,
                                                         std::string workspace_id,
                                                         std::string meeting_id) {
  // Both IDs become path segments below, so they are checked before the URL is put together, and
  // the checked forms are used from here on.
  auto workspace = validate_resource_id(workspace_id, kWorkspaceIdLabel);
  if (!workspace) co_return workspace.failure();
  auto meeting = validate_resource_id(meeting_id, "Meeting-ID");
  if (!meeting) co_return meeting.failure();
  auto base = workspace_api_url(state.settings->api_base_url);
  if (!base) co_return base.failure();
  base->path = "/api/workspaces/v1/" + *workspace + "/meetings/" + *meeting + "/calendar.ics";
  // Drops any query that the configured base address brought along.
  base->query.reset();
  std::string request_url = base->href();
  co_return co_await download_calendar(app, auth, state, *workspace, std::move(request_url),
                                       std::string("tavelo-meeting"));
}

async::Task<Result<void>> tavelo_workspace_open_full_calendar(
    AppHandle& app, const auth::DesktopAuthState& auth, WorkspaceLeaseState& state,
    std::string workspace_id, std::string from_utc, std::string to_utc) {
  auto workspace = validate_resource_id(workspace_id, kWorkspaceIdLabel);
  if (!workspace) co_return workspace.failure();
  if (auto from = validate_calendar_boundary(from_utc); !from) co_return from;
  if (auto to = validate_calendar_boundary(to_utc); !to) co_return to;
  auto base = workspace_api_url(state.settings->api_base_url);
  if (!base) co_return base.failure();
  base->path = "/api/workspaces/v1/" + *workspace + "/calendar/calendar.ics";
  // The values need encoding because a time offset may hold a plus sign: in a form-encoded query
  // "+" means a space, so "+02:00" has to travel as "%2B02%3A00".
  base->query = "fromUtc=" + form_urlencode(from_utc) + "&toUtc=" + form_urlencode(to_utc);
  std::string request_url = base->href();
  co_return co_await download_calendar(app, auth, state, *workspace, std::move(request_url),
                                       std::string("tavelo-workspace"));
}

}  // namespace tavelo::workspaces
