/*
 * Exercises the recorder from start to expiry against real files. start checks the directory and
 * its binding.json, then writes a header line to native-media.jsonl; record appends one line per
 * accepted sample, and enabled tells whether the recording is still live. The tests share a
 * hand-moved clock and a directory helper, so that each case can spoil one condition and leave the
 * others valid. The last test takes the same path through the command dispatcher with the real
 * clock.
 */
#include "call_diagnostics/call_diagnostics.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <functional>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>

#include "lib/dispatcher.h"
#include "sample_commit.h"
#include "support/fake_app.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace tavelo::call_diagnostics {
namespace {

namespace fs = std::filesystem;
using testing::read_text;
using testing::ScopedEnv;
using testing::TempDir;
using testing::write_text;

// The moment at which test clocks begin. Expiries are given relative to it, so kStart + 60'000
// appears in the files as 1700000060000.
constexpr std::uint64_t kStart = 1'700'000'000'000;

std::string binding_text(std::uint64_t expires_at_ms) {
  return R"({"executionId":"run-1","caseId":"calls.video-1","sourceCommit":")" + kCommit +
         R"(","expiresAtMs":)" + std::to_string(expires_at_ms) + "}";
}

// A valid diagnostics directory: private, prefixed, directly in the temporary directory.
struct Prepared {
  // The mode bits are set explicitly because the defaults depend on the process's umask, and start
  // refuses a directory or binding that its group can read.
  explicit Prepared(std::string_view name = "TaveloDesktopCall-test-",
                    std::uint64_t expires_at_ms = kStart + 60'000)
      : dir(name) {
    fs::permissions(dir.path(), fs::perms::owner_all);
    write_text(dir / "binding.json", binding_text(expires_at_ms));
    fs::permissions(dir / "binding.json", fs::perms::owner_read | fs::perms::owner_write);
  }
  TempDir dir;
};

// A wall clock the test moves by hand; it can be made to fail like a holder that dies.
struct TestClock {
  // The values are held by shared pointer so that the function given to the recorder sees later
  // changes made by the test. It also keeps them alive when the TestClock itself is a temporary,
  // as in `TestClock{}.clock()`.
  std::shared_ptr<std::uint64_t> now = std::make_shared<std::uint64_t>(kStart);
  std::shared_ptr<bool> broken = std::make_shared<bool>(false);
  Clock clock() const {
    return [now = now, broken = broken] {
      if (*broken) throw std::runtime_error("clock failed");
      return *now;
    };
  }
};

Sample sample(std::uint32_t sequence) {
  Sample s;
  s.sequence = sequence;
  return s;
}

// The recorder is gone when this returns, but the recording file it created is not, so a second
// call on the same directory would answer false. An empty path is passed as an empty string, not
// as null.
bool started_active(const fs::path& directory, const TestClock& clock = {}) {
  auto diagnostics = CallDiagnostics::start(directory.c_str(), clock.clock());
  return diagnostics.enabled();
}

TEST(CallDiagnosticsStart, ActiveOnlyWhenEveryPreconditionHolds) {
  struct Case {
    const char* what;
    std::function<fs::path(Prepared&)> setup;  // returns the variable's value
    bool active;
  };
  const auto self = [](Prepared& p) { return p.dir.path(); };
  const Case cases[] = {
      {"valid", self, true},
      {"binding of 4096 bytes",
       [](Prepared& p) {
         // The parser accepts trailing spaces, so padding changes the size and nothing else. This
         // row fills the file to exactly 4096 bytes, the largest accepted size.
         auto text = binding_text(kStart + 60'000);
         write_text(p.dir / "binding.json", text + std::string(4096 - text.size(), ' '));
         return p.dir.path();
       },
       true},
      {"binding of 4097 bytes",
       [](Prepared& p) {
         auto text = binding_text(kStart + 60'000);
         write_text(p.dir / "binding.json", text + std::string(4097 - text.size(), ' '));
         return p.dir.path();
       },
       false},
      {"binding readable by group",
       [](Prepared& p) {
         fs::permissions(p.dir / "binding.json", fs::perms::group_read, fs::perm_options::add);
         return p.dir.path();
       },
       false},
      {"directory open to group",
       [](Prepared& p) {
         fs::permissions(p.dir.path(), fs::perms::group_read | fs::perms::group_exec,
                         fs::perm_options::add);
         return p.dir.path();
       },
       false},
      {"binding is a link to a valid file",
       [](Prepared& p) {
         // The link leads to a file with valid content and private mode, so following it would
         // succeed. The row passes only if the link itself is refused.
         fs::rename(p.dir / "binding.json", p.dir / "real.json");
         fs::create_symlink(p.dir / "real.json", p.dir / "binding.json");
         return p.dir.path();
       },
       false},
      {"binding missing",
       [](Prepared& p) {
         fs::remove(p.dir / "binding.json");
         return p.dir.path();
       },
       false},
      {"binding invalid",
       [](Prepared& p) {
         // The binding is well formed but expires at kStart, which is what the clock reads, so it
         // fails the time rule and not the parser.
         write_text(p.dir / "binding.json", binding_text(kStart));
         return p.dir.path();
       },
       false},
      {"recording already there, empty",
       [](Prepared& p) {
         write_text(p.dir / "native-media.jsonl", "");
         return p.dir.path();
       },
       false},
      {"recording path is a dangling link",
       [](Prepared& p) {
         // A check that follows links would report this path as absent, and creating the file
         // through it would write to the link's target. The link alone must be enough to refuse
         // the start.
         fs::create_symlink(p.dir / "nowhere", p.dir / "native-media.jsonl");
         return p.dir.path();
       },
       false},
      {"variable names a file", [](Prepared& p) { return p.dir / "binding.json"; }, false},
      {"variable names a link to the valid directory",
       [](Prepared& p) {
         // The suffix goes on the end, so the link keeps the required prefix and lies beside the
         // real directory. Being a link is then its only defect.
         const auto link = fs::path(p.dir.path().string() + "-link");
         fs::create_symlink(p.dir.path(), link);
         return link;
       },
       false},
      {"one level deeper",
       [](Prepared& p) {
         // The inner directory has the right prefix, a private mode and a copy of the binding.
         // Only its parent is wrong, since it does not lie directly in the temporary directory.
         const auto inner = p.dir / "TaveloDesktopCall-inner";
         fs::create_directory(inner);
         fs::permissions(inner, fs::perms::owner_all);
         fs::copy_file(p.dir / "binding.json", inner / "binding.json");
         return inner;
       },
       false},
      {"empty variable", [](Prepared&) { return fs::path(); }, false},
  };
  for (const auto& c : cases) {
    // Each row needs its own directory, because a successful start leaves a recording behind that
    // would make the next start fail.
    Prepared prepared;
    const auto value = c.setup(prepared);
    EXPECT_EQ(started_active(value), c.active) << c.what;
    // The rows are picked by their label, so renaming one that begins with "recording" silently
    // drops this check. The link test has to come first: file_size follows links and would throw
    // on the dangling one.
    if (std::string_view(c.what).starts_with("recording")) {
      EXPECT_TRUE(fs::is_symlink(prepared.dir / "native-media.jsonl") ||
                  fs::file_size(prepared.dir / "native-media.jsonl") == 0)
          << "an existing path stays untouched";
    }
    // Only one row creates this link. For the others remove finds nothing, which is not an error.
    fs::remove(fs::path(prepared.dir.path().string() + "-link"));
  }
  // A null pointer is what an unset environment variable gives, as opposed to the empty value in
  // the table.
  EXPECT_FALSE(CallDiagnostics::start(nullptr, TestClock{}.clock()).enabled());
}

TEST(CallDiagnosticsStart, DirectoryNameNeedsTheExactPrefix) {
  // The prefix includes the hyphen and is case sensitive. Nothing needs to follow it, so the bare
  // "TaveloDesktopCall-" passes.
  const std::pair<const char*, bool> names[] = {{"TaveloDesktopCall-", true},
                                                {"TaveloDesktopCall", false},
                                                {"taveloDesktopCall-x", false},
                                                {"TaveloDesktopCalls-x", false}};
  for (const auto& [name, active] : names) {
    // An exact name, not a unique one: clear what a crashed run may have left.
    const auto path = fs::temp_directory_path() / name;
    fs::remove_all(path);
    fs::create_directory(path);
    fs::permissions(path, fs::perms::owner_all);
    write_text(path / "binding.json", binding_text(kStart + 60'000));
    fs::permissions(path / "binding.json", fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(started_active(path), active) << name;
    fs::remove_all(path);
  }
}

TEST(CallDiagnosticsStart, PathThroughALinkedParentOfTheTemporaryDirectoryPasses) {
  Prepared prepared;
  TempDir holder{"diagnostics-holder-"};
  // Here the link is a parent, not the directory itself. The path differs as text from the one
  // under the temporary directory, so it is accepted only if the parent is resolved before the
  // comparison; contrast the refused row where the last component is the link.
  fs::create_symlink(fs::temp_directory_path(), holder / "tmp-link");
  EXPECT_TRUE(started_active(holder / "tmp-link" / prepared.dir.path().filename()));
}

TEST(CallDiagnosticsRecording, WritesTheExactHeaderAndSampleLines) {
  Prepared prepared;
  TestClock clock;
  auto diagnostics = CallDiagnostics::start(prepared.dir.path().c_str(), clock.clock());
  const auto file = prepared.dir / "native-media.jsonl";
  // The header is on disk as soon as start returns, before any sample. Keys are in alphabetical
  // order, and the commit keeps its mixed case.
  EXPECT_EQ(
      read_text(file),
      R"({"binding":{"caseId":"calls.video-1","executionId":"run-1","expiresAtMs":1700000060000,)"
      R"("sourceCommit":"0123456789abcdef0123456789ABCDEF01234567"},"build":"0.1.104",)"
      R"("observedAtMs":1700000000000,"schemaVersion":"tavelo-desktop-call-diagnostics/v1"})"
      "\n");
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);

  // The bounded fields sit at their highest accepted values and one byte counter at the 64-bit
  // maximum, which would lose digits if it passed through a double. The other counters get 2, 3
  // and 4 so that swapped fields would show.
  Sample s = sample(1);
  s.offer_hash = std::string(64, 'A');
  s.incoming_ui = true;
  s.live_tracks = 128;
  s.open_peers = 128;
  s.stats_errors = 1000;
  s.audio_sent_bytes = 18446744073709551615ull;
  s.audio_received_bytes = 2;
  s.video_sent_frames = 3;
  s.video_received_frames = 4;
  s.remote_width = 16384;
  s.remote_height = 16384;
  *clock.now += 2000;
  ASSERT_TRUE(diagnostics.record(s).ok());
  const auto content = read_text(file);
  // Takes everything after the header's newline, so the comparison also fails if more than one
  // line was added. The time is kStart plus the 2000 ms just added, read when the sample is
  // recorded.
  EXPECT_EQ(
      content.substr(content.find('\n') + 1),
      R"({"observedAtMs":1700000002000,"sample":{"audioReceivedBytes":2,)"
      R"("audioSentBytes":18446744073709551615,"incomingUi":true,"liveTracks":128,)"
      R"("mediaConnected":false,"offerHash":"AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA",)"
      R"("openPeers":128,"remoteHeight":16384,"remoteWidth":16384,"sequence":1,)"
      R"("statsErrors":1000,"videoReceivedFrames":4,"videoSentFrames":3}})"
      "\n");
}

TEST(CallDiagnosticsRecording, AcceptsOnlyTheNextSequenceWithinBounds) {
  Prepared prepared;
  auto diagnostics = CallDiagnostics::start(prepared.dir.path().c_str(), TestClock{}.clock());
  const std::string refused = "Invalid or expired diagnostics sample";
  // Counting begins at 1, so with nothing recorded both 0 and 2 are refused.
  EXPECT_EQ(diagnostics.record(sample(0)).error(), refused);
  EXPECT_EQ(diagnostics.record(sample(2)).error(), refused);
  ASSERT_TRUE(diagnostics.record(sample(1)).ok());
  EXPECT_EQ(diagnostics.record(sample(1)).error(), refused) << "repeated";

  const std::pair<const char*, std::function<void(Sample&)>> out_of_bounds[] = {
      {"liveTracks", [](Sample& s) { s.live_tracks = 129; }},
      {"openPeers", [](Sample& s) { s.open_peers = 129; }},
      {"statsErrors", [](Sample& s) { s.stats_errors = 1001; }},
      {"remoteWidth", [](Sample& s) { s.remote_width = 16385; }},
      {"remoteHeight", [](Sample& s) { s.remote_height = 16385; }},
      {"63 hex digits", [](Sample& s) { s.offer_hash = std::string(63, 'a'); }},
      {"65 hex digits", [](Sample& s) { s.offer_hash = std::string(65, 'a'); }},
      {"non-hex digit", [](Sample& s) { s.offer_hash = std::string(63, 'a') + "g"; }},
  };
  // Each sample carries sequence 2, the one expected next, so only the changed field can cause the
  // refusal. The numeric rows are one above the limits that the previous test accepts.
  for (const auto& [what, change] : out_of_bounds) {
    Sample s = sample(2);
    change(s);
    EXPECT_EQ(diagnostics.record(s).error(), refused) << what;
  }
  Sample lower = sample(2);
  lower.offer_hash = std::string(64, 'f');
  EXPECT_TRUE(diagnostics.record(lower).ok()) << "a refused sample leaves the count as it was";
  // Three lines are the header and samples 1 and 2. The iterator needs a stream that is an lvalue,
  // hence the dereferenced pointer; the temporary lives until the end of the full expression, long
  // enough for the count.
  EXPECT_EQ(std::count(std::istreambuf_iterator<char>(
                           *std::make_unique<std::ifstream>(prepared.dir / "native-media.jsonl")),
                       {}, '\n'),
            3);
}

TEST(CallDiagnosticsRecording, StopsAcceptingAt450SamplesAndAtExpiryButStaysEnabledUntilExpiry) {
  Prepared prepared;
  TestClock clock;
  auto diagnostics = CallDiagnostics::start(prepared.dir.path().c_str(), clock.clock());
  // The clock stands still here, so the refusal of sample 451 comes from the count and not from
  // expiry. A full recording still reports itself enabled.
  for (std::uint32_t i = 1; i <= 450; ++i) ASSERT_TRUE(diagnostics.record(sample(i)).ok()) << i;
  EXPECT_EQ(diagnostics.record(sample(451)).error(), "Invalid or expired diagnostics sample");
  EXPECT_TRUE(diagnostics.enabled());
  *clock.now = kStart + 59'999;
  // One millisecond separates the two answers: at 59,999 ms the recording is live, at 60,000, the
  // expiry itself, it has ended.
  EXPECT_TRUE(diagnostics.enabled());
  *clock.now = kStart + 60'000;
  EXPECT_FALSE(diagnostics.enabled());

  // A new directory gives a recorder with its whole count left, so the refusal below can only come
  // from expiry. The clock must go back to kStart before start, or the binding would already be
  // out of date.
  Prepared second{"TaveloDesktopCall-expiry-"};
  *clock.now = kStart;
  auto fresh = CallDiagnostics::start(second.dir.path().c_str(), clock.clock());
  *clock.now = kStart + 60'000;
  EXPECT_EQ(fresh.record(sample(1)).error(), "Invalid or expired diagnostics sample");
  EXPECT_EQ(read_text(second.dir / "native-media.jsonl").find("\"sample\""), std::string::npos);
}

TEST(CallDiagnosticsRecording, ASecondStartWithTheSameDirectoryStaysInactive) {
  Prepared prepared;
  auto first = CallDiagnostics::start(prepared.dir.path().c_str(), TestClock{}.clock());
  // The first start has created native-media.jsonl, and an existing recording makes this one
  // inactive. Recording on it gives "Diagnostics disabled", a different error from that of a
  // refused sample.
  auto second = CallDiagnostics::start(prepared.dir.path().c_str(), TestClock{}.clock());
  EXPECT_TRUE(first.enabled());
  EXPECT_FALSE(second.enabled());
  EXPECT_EQ(second.record(sample(1)).error(), "Diagnostics disabled");
}

TEST(CallDiagnosticsRecording, AFailedWriteKeepsTheCountAndTheRecordingActive) {
  Prepared prepared;
  auto diagnostics = CallDiagnostics::start(prepared.dir.path().c_str(), TestClock{}.clock());
  const auto file = prepared.dir / "native-media.jsonl";
  // Cap this process's file size at what is written so far: the next write fails.
  std::signal(SIGXFSZ, SIG_IGN);
  // Without ignoring SIGXFSZ, exceeding the limit would kill the process instead of failing the
  // write. Only the soft limit is lowered, because a process without privileges could not raise
  // the hard one again.
  rlimit previous{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &previous), 0);
  rlimit capped = previous;
  capped.rlim_cur = fs::file_size(file);
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &capped), 0);
  // The result is kept and judged only after the old limit is back. An assertion that returned
  // earlier would leave the whole test process unable to grow files.
  const auto failed = diagnostics.record(sample(1));
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &previous), 0);
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), "Cannot record diagnostics");
  EXPECT_TRUE(diagnostics.enabled());
  // The failed write did not use up its number, so 1 is still the next sequence and the caller can
  // simply retry.
  EXPECT_TRUE(diagnostics.record(sample(1)).ok()) << "the same sequence again";
}

TEST(CallDiagnosticsRecording, AHolderThatDiesPoisonsTheRecorderForGood) {
  Prepared prepared;
  TestClock clock;
  auto diagnostics = CallDiagnostics::start(prepared.dir.path().c_str(), clock.clock());
  *clock.broken = true;
  EXPECT_EQ(diagnostics.record(sample(1)).error(), "Diagnostics unavailable");
  *clock.broken = false;
  // The clock works again and still reads kStart, well before expiry, so this answer comes from
  // the remembered failure and not from the time.
  EXPECT_FALSE(diagnostics.enabled());
  EXPECT_EQ(diagnostics.record(sample(1)).error(), "Diagnostics unavailable");
}

// Through the command table: the recorder AppStates builds from the environment.
TEST(CallDiagnosticsCommands, EnabledAndSampleAnswerThroughTheDispatcher) {
  Prepared prepared;
  // A real clock: the binding must lie in the next 15 minutes of the wall clock.
  write_text(prepared.dir / "binding.json", binding_text(now_ms() + 600'000));
  // The variable has to be set before FakeApp is built, since its states create the recorder from
  // the environment at that point.
  ScopedEnv env(diagnostics_directory_variable, prepared.dir.path().string());
  testing::FakeApp app;
  async::Runtime runtime;
  Dispatcher dispatcher(app.states(), runtime);
  // Turns the asynchronous reply into a return value. The reply callback refers to the local
  // promise, so get must wait for the answer before this function's locals go away.
  auto call = [&](const char* command, Json args) {
    std::promise<IpcReply> promise;
    IpcRequest request;
    request.command = command;
    request.payload = std::move(args);
    request.app = &app;
    request.reply = ReplyChannel([&](IpcReply reply) { promise.set_value(std::move(reply)); });
    EXPECT_TRUE(dispatcher.dispatch_command(request));
    return promise.get_future().get();
  };
  EXPECT_EQ(call("desktop_call_diagnostics_enabled", Json::object()).body, "true");
  // One required field is removed to show that a malformed argument is answered with a JSON
  // string, quotes included.
  Json value = to_json(sample(1));
  value.erase("openPeers");
  const auto refused = call("desktop_call_diagnostics_sample", Json{{"value", value}});
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(
      refused.body,
      R"("invalid args `value` for command `desktop_call_diagnostics_sample`: missing field `openPeers`")");
  // Sequence 1 is still accepted, so the malformed call above did not advance the count. Success
  // carries no value and is answered with null.
  const auto accepted =
      call("desktop_call_diagnostics_sample", Json{{"value", to_json(sample(1))}});
  EXPECT_TRUE(accepted.ok) << accepted.body;
  EXPECT_EQ(accepted.body, "null");
}

}  // namespace
}  // namespace tavelo::call_diagnostics
