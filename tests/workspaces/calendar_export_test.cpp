/*
 * Tests the export of workspace calendars from the HTTP request to the file that is opened. The
 * fixture first exchanges a lease, whose token the exports send, then a canned server answer is
 * routed and the fake app records the URL it is asked to open. The tests cover the size limit, the
 * order of the status and size checks, and the loss of the lease on a 401. Others cover the
 * encoding of range boundaries and the rules for the private directory that holds the files.
 */
#include "workspaces/calendar_export.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/fake_app.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "workspace_fixture.h"
#include "workspaces/workspace_leases.h"

namespace tavelo::workspaces {
namespace {

using testing::FixtureResponse;
namespace fs = std::filesystem;

constexpr const char* kMeetingPath = "/api/workspaces/v1/ws-alpha/meetings/meet-1/calendar.ics";

class Calendar : public testing::WorkspaceTest {
 protected:
  // The exports need a held lease, so the session route must be set before the exchange. EXPECT is
  // used because gtest's fatal assertions cannot be used in a constructor.
  Calendar() {
    route_session("lease-1");
    EXPECT_TRUE(run(exchange_workspace_lease(leases, auth, "ws-alpha")).ok());
  }
  Result<void> open_meeting() {
    return run(tavelo_workspace_open_calendar(app, auth, leases, "ws-alpha", "meet-1"));
  }
  static fs::path opened_path(const std::string& url) { return fs::path(url.substr(7)); }
  tavelo::testing::FakeApp app;
};

TEST_F(Calendar, ExactlyTheLimitIsSavedPrivatelyAndOpened) {
  fixture.route("GET", kMeetingPath,
                FixtureResponse{200, {}, std::string(kMaxCalendarBytes, 'c'), false});
  // Exporting the same meeting twice must give two files, so the second cannot overwrite one that
  // a calendar program may still be reading.
  ASSERT_TRUE(open_meeting().ok());
  ASSERT_TRUE(open_meeting().ok());
  ASSERT_EQ(app.opened_urls.size(), 2u);
  EXPECT_NE(app.opened_urls[0], app.opened_urls[1]);
  const auto path = opened_path(app.opened_urls[0]);
  EXPECT_EQ(fs::file_size(path), kMaxCalendarBytes);
  EXPECT_TRUE(path.filename().string().starts_with("tavelo-meeting-"));
  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  // The mask drops the file type bits and leaves the permissions: the owner may read and write the
  // file, and others get nothing. The directory adds the owner's right to enter it.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(path.parent_path().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  const auto sent = fixture.requests().back();
  EXPECT_EQ(sent.header("Accept"), "text/calendar");
  EXPECT_EQ(sent.header("Authorization"), "Bearer lease-1");
  EXPECT_FALSE(sent.header("x-tavelo-device-id"));
  // The exports lie outside any directory owned by this test, so it removes them itself.
  fs::remove(path);
  fs::remove(opened_path(app.opened_urls[1]));
}

TEST_F(Calendar, OneByteOverTheLimitIsRefused) {
  fixture.route("GET", kMeetingPath,
                FixtureResponse{200, {}, std::string(kMaxCalendarBytes + 1, 'c'), false});
  EXPECT_EQ(open_meeting().error(), "Der Kalenderexport überschreitet die Sicherheitsgrenze.");
  EXPECT_TRUE(app.opened_urls.empty());
}

TEST_F(Calendar, StatusFailuresAndA401) {
  fixture.route("GET", kMeetingPath, FixtureResponse{429, {}, "", false});
  EXPECT_EQ(open_meeting().error(), "Der Kalenderexport ist fehlgeschlagen (429).");
  fixture.route("GET", kMeetingPath, FixtureResponse{401, {}, "", false});
  EXPECT_EQ(open_meeting().error(), kInvalidatedText);
  EXPECT_EQ(open_meeting().error(), kInvalidatedText);
  // Three exports made two requests, the 429 and the first 401. The 401 invalidated the lease, so
  // the last call failed without reaching the server.
  EXPECT_EQ(fixture.count("GET", kMeetingPath), 2u);
}

// Both bodies are one byte too long, yet the status decides the error. The 500 has to come first,
// because the 401 ends the lease and later exports would stop before their request.
TEST_F(Calendar, TheStatusIsJudgedBeforeTheSizeOfTheBody) {
  const std::string oversize(kMaxCalendarBytes + 1, 'e');
  fixture.route("GET", kMeetingPath, FixtureResponse{500, {}, oversize, false});
  EXPECT_EQ(open_meeting().error(), "Der Kalenderexport ist fehlgeschlagen (500).");
  fixture.route("GET", kMeetingPath, FixtureResponse{401, {}, oversize, false});
  EXPECT_EQ(open_meeting().error(), kInvalidatedText);
  EXPECT_TRUE(app.opened_urls.empty());
}

// The leading blank is kept and sent as +, a colon becomes %3A, and the + of the zone offset
// becomes %2B so that it cannot be read as a blank.
TEST_F(Calendar, RangeExportEncodesTheBoundariesAsSent) {
  fixture.route("GET", "/api/workspaces/v1/ws-alpha/calendar/calendar.ics",
                FixtureResponse{200, {}, "", false});
  ASSERT_TRUE(run(tavelo_workspace_open_full_calendar(app, auth, leases, "ws-alpha",
                                                      " 2025-03-01T00:00:00.000Z",
                                                      "2025-02-01T00:00:00+01:00"))
                  .ok());
  EXPECT_EQ(
      fixture.requests().back().target,
      "/api/workspaces/v1/ws-alpha/calendar/calendar.ics?fromUtc=+2025-03-01T00%3A00%3A00.000Z"
      "&toUtc=2025-02-01T00%3A00%3A00%2B01%3A00");
  // An empty answer with status 200 is still saved and opened.
  EXPECT_EQ(fs::file_size(opened_path(app.opened_urls.back())), 0u);
  fs::remove(opened_path(app.opened_urls.back()));
  // Refused are a date without a time, a lower-case t or z, and an overlong fraction.
  for (const char* bad : {"2025-03-01", "2025-03-01t00:00:00.000Z", "2025-03-01T00:00:00.000z",
                          "2025-03-01T00:00:00.00000000000000000000Z"}) {
    EXPECT_EQ(validate_calendar_boundary(bad).error(), "Der Kalenderzeitraum ist ungültig.") << bad;
  }
}

// Another local user can make any name in the shared temporary directory first.
TEST_F(Calendar, ADirectoryAnotherUserMadeInTheTemporaryDirectoryDoesNotStopExports) {
  if (::getuid() != 0) GTEST_SKIP() << "a directory of another user can be made only as root";
  tavelo::testing::TempDir temp{"tavelo-tmp-"};
  tavelo::testing::TempDir runtime{"tavelo-runtime-"};
  tavelo::testing::ScopedEnv temp_env{"TMPDIR", temp.path().string()};
  tavelo::testing::ScopedEnv runtime_env{"XDG_RUNTIME_DIR", runtime.path().string()};
  const std::string name = "tavelo-calendar-" + std::to_string(::getuid());
  fs::create_directory(temp.path() / name);
  // Changing the owner needs root, hence the skip above. Any id other than the test's own would
  // do.
  ASSERT_EQ(::chown((temp.path() / name).c_str(), 65534, 65534), 0);
  fixture.route("GET", kMeetingPath, FixtureResponse{200, {}, "BEGIN:VCALENDAR", false});
  ASSERT_TRUE(open_meeting().ok());
  const auto path = opened_path(app.opened_urls.back());
  // The name is already taken under TMPDIR by another owner, so the file has to be in the runtime
  // directory, in a directory that belongs to this user.
  EXPECT_EQ(path.parent_path(), runtime.path() / name);
  struct stat info {};
  ASSERT_EQ(::stat(path.parent_path().c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, ::getuid());
}

TEST(CalendarFiles, RefuseADirectoryThatIsNotPrivateAndRemoveOldExports) {
  // The process id keeps test runs at the same time out of each other's directory.
  const fs::path temp = fs::temp_directory_path() / ("calendar-test-" + std::to_string(::getpid()));
  fs::create_directories(temp);
  const fs::path dir = temp / ("tavelo-calendar-" + std::to_string(::getuid()));
  fs::create_directory_symlink(temp, dir);  // someone planted a link in its place
  EXPECT_EQ(save_calendar_file(temp, "tavelo-meeting", "x").error(),
            "Der Kalenderexport konnte nicht lokal gespeichert werden.");
  // This removes the link itself and leaves the directory it points to, so the next save can
  // create a real one.
  fs::remove(dir);
  auto first = save_calendar_file(temp, "tavelo-meeting", "x");
  ASSERT_TRUE(first.ok());
  // Saving also clears out old exports. A file dated 25 hours back disappears on the next save,
  // while the new one stays.
  fs::last_write_time(*first, fs::file_time_type::clock::now() - std::chrono::hours(25));
  auto second = save_calendar_file(temp, "tavelo-meeting", "y");
  ASSERT_TRUE(second.ok());
  EXPECT_FALSE(fs::exists(*first));
  EXPECT_TRUE(fs::exists(*second));
  fs::remove_all(temp);
}

}  // namespace
}  // namespace tavelo::workspaces
