// Launches at the same moment: exactly one becomes the running instance, the others hand their
// arguments to it and end with status 0; a restarted process waits for the one before it; a
// launch during a slow quit waits for the quitting process instead of handing over to it; one
// instance per web engine profile, whatever runtime directory a launch was given.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/piped_child.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace {

// The single-instance probe; `argument` names it, `option` is passed after it.
class Probe : public tavelo::testing::PipedChild {
 public:
  explicit Probe(const std::string& argument, const std::string& option = "")
      : PipedChild(option.empty()
                       ? std::vector<std::string>{TAVELO_SINGLE_INSTANCE_PROBE, argument}
                       : std::vector<std::string>{TAVELO_SINGLE_INSTANCE_PROBE, argument, option}) {
  }
};

TEST(SingleInstance, OfTwoLaunchesAtTheSameMomentExactlyOneIsTheRunningInstance) {
  for (int round = 0; round < 30; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    tavelo::testing::TempDir runtime{"tavelo-instance-"};
    tavelo::testing::ScopedEnv env{"XDG_RUNTIME_DIR", runtime.path().string()};
    tavelo::testing::ScopedEnv data{"XDG_DATA_HOME", (runtime.path() / "data").string()};
    std::array<Probe, 2> launches{Probe("first"), Probe("second")};
    const std::array<std::string, 2> outcomes{launches[0].line(), launches[1].line()};
    const int primaries = (outcomes[0] == "primary") + (outcomes[1] == "primary");
    ASSERT_EQ(primaries, 1) << outcomes[0] << " / " << outcomes[1];
    const std::size_t running = outcomes[0] == "primary" ? 0 : 1;
    const std::size_t later = 1 - running;
    EXPECT_EQ(outcomes[later], "handed_over");
    EXPECT_EQ(launches[later].status(), 0);
    EXPECT_EQ(launches[running].line(), later == 0 ? "received first" : "received second");
    launches[running].end_input();
    EXPECT_EQ(launches[running].status(), 0);
  }
}

TEST(SingleInstance, ADataFolderThatCannotBeCreatedIsNamedWithTheReason) {
  tavelo::testing::TempDir runtime{"tavelo-instance-"};
  tavelo::testing::ScopedEnv env{"XDG_RUNTIME_DIR", runtime.path().string()};
  // A file where the data folder's parent should be: refused to root as well, for whom a
  // read-only folder is writable.
  const auto data = runtime.path() / "data";
  tavelo::testing::write_text(data, "");
  tavelo::testing::ScopedEnv home{"XDG_DATA_HOME", data.string()};
  Probe launch("first");
  EXPECT_EQ(launch.line(), "failed: the data folder " + (data / "tavelo-desktop").string() +
                               " cannot be created: Not a directory");
  EXPECT_EQ(launch.status(), 101);
}

TEST(SingleInstance, ARestartedProcessBecomesTheInstanceOnlyOnceTheOneBeforeItHasEnded) {
  tavelo::testing::TempDir runtime{"tavelo-instance-"};
  tavelo::testing::ScopedEnv env{"XDG_RUNTIME_DIR", runtime.path().string()};
  tavelo::testing::ScopedEnv data{"XDG_DATA_HOME", (runtime.path() / "data").string()};
  Probe before("before");
  ASSERT_EQ(before.line(), "primary");
  std::optional<Probe> restarted;
  {
    tavelo::testing::ScopedEnv marker{"TAVELO_RESTARTED", "1"};
    restarted.emplace("restarted");
  }
  // It neither hands over to the process that is ending nor runs beside it.
  EXPECT_FALSE(restarted->printed_within(500));
  before.end_input();
  EXPECT_EQ(before.status(), 0);
  EXPECT_EQ(restarted->line(), "primary");
  restarted->end_input();
  EXPECT_EQ(restarted->status(), 0);
}

// A quit that takes seconds after the event loop has ended, as one with a blocking call still
// running does: the launch meanwhile, plain or restarted (whose own wait for the process
// before it is shorter than that quit), becomes the instance once the quitting one has gone,
// which never takes it.
TEST(SingleInstance, ALaunchDuringASlowQuitBecomesTheInstanceOnceTheQuittingOneHasGone) {
  struct Case {
    const char* name;
    bool restarted;
  };
  for (const Case& c : {Case{"a plain launch", false}, Case{"a restarted launch", true}}) {
    SCOPED_TRACE(c.name);
    tavelo::testing::TempDir runtime{"tavelo-instance-"};
    tavelo::testing::ScopedEnv env{"XDG_RUNTIME_DIR", runtime.path().string()};
    tavelo::testing::ScopedEnv data{"XDG_DATA_HOME", (runtime.path() / "data").string()};
    Probe quitting("quitting", "--quit-takes-ms=2500");
    ASSERT_EQ(quitting.line(), "primary");
    quitting.end_input();
    ASSERT_EQ(quitting.line(), "quitting");

    std::optional<Probe> later;
    {
      std::optional<tavelo::testing::ScopedEnv> marker;
      if (c.restarted) marker.emplace("TAVELO_RESTARTED", "1");
      later.emplace("later", "--restart-bound-ms=300");
    }
    EXPECT_EQ(later->line(), "primary");
    EXPECT_EQ(quitting.line(), "") << "the quitting instance took the launch";
    EXPECT_EQ(quitting.status(), 0);
    later->end_input();
    EXPECT_EQ(later->status(), 0);
  }
}

// The instance acknowledges a launch only once it has taken it, so a launch waits out an event
// loop that is busy for a moment rather than counting its bytes as delivered.
TEST(SingleInstance, ALaunchWhileTheInstanceIsBusyIsTakenOnceItIsFree) {
  tavelo::testing::TempDir runtime{"tavelo-instance-"};
  tavelo::testing::ScopedEnv env{"XDG_RUNTIME_DIR", runtime.path().string()};
  tavelo::testing::ScopedEnv data{"XDG_DATA_HOME", (runtime.path() / "data").string()};
  Probe running("running");
  ASSERT_EQ(running.line(), "primary");
  EXPECT_TRUE(running.write('b'));
  Probe later("later");
  EXPECT_EQ(later.line(), "handed_over");
  EXPECT_EQ(running.line(), "received later");
  EXPECT_EQ(later.status(), 0);
  running.end_input();
  EXPECT_EQ(running.line(), "quitting");
  EXPECT_EQ(running.status(), 0);
}

// A launcher on Wayland gives its launch the token with which a window may take the focus: it
// goes to the running instance with the arguments, unless no compositor would issue it.
TEST(SingleInstance, ALaterLaunchHandsItsActivationTokenToTheRunningInstance) {
  tavelo::testing::TempDir runtime{"tavelo-instance-"};
  tavelo::testing::ScopedEnv env{"XDG_RUNTIME_DIR", runtime.path().string()};
  tavelo::testing::ScopedEnv data{"XDG_DATA_HOME", (runtime.path() / "data").string()};
  Probe running("running");
  ASSERT_EQ(running.line(), "primary");
  {
    tavelo::testing::ScopedEnv token{"XDG_ACTIVATION_TOKEN", "launcher-token-1"};
    Probe focused("focused");
    EXPECT_EQ(focused.line(), "handed_over");
    EXPECT_EQ(running.line(), "received focused token launcher-token-1");
    EXPECT_EQ(focused.status(), 0);
  }
  // One no compositor would issue (it would break the running instance's Wayland connection)
  // is dropped; the launch itself is taken.
  for (const std::string& token : {std::string(5000, 'x'), std::string("launcher\ttoken")}) {
    tavelo::testing::ScopedEnv unusable{"XDG_ACTIVATION_TOKEN", token};
    Probe later("later");
    EXPECT_EQ(later.line(), "handed_over");
    EXPECT_EQ(running.line(), "received later");
    EXPECT_EQ(later.status(), 0);
  }
  running.end_input();
  EXPECT_EQ(running.line(), "quitting");
}

// One from the desktop session, one from "su - user": the runtime directories differ, the
// profile does not, so the second hands over to the first. Another profile runs beside them.
TEST(SingleInstance, LaunchesThatDisagreeOnTheRuntimeDirectoryShareTheInstanceOfTheirProfile) {
  tavelo::testing::TempDir root{"tavelo-instance-"};
  tavelo::testing::ScopedEnv data{"XDG_DATA_HOME", (root.path() / "data").string()};
  std::optional<Probe> first;
  {
    tavelo::testing::ScopedEnv env{"XDG_RUNTIME_DIR", (root.path() / "desktop").string()};
    std::filesystem::create_directories(root.path() / "desktop");
    first.emplace("first");
  }
  ASSERT_EQ(first->line(), "primary");
  {
    tavelo::testing::ScopedEnv env{"XDG_RUNTIME_DIR", (root.path() / "su").string()};
    std::filesystem::create_directories(root.path() / "su");
    Probe second("second");
    EXPECT_EQ(second.line(), "handed_over");
    EXPECT_EQ(second.status(), 0);
    EXPECT_EQ(first->line(), "received second");

    tavelo::testing::ScopedEnv other{"XDG_DATA_HOME", (root.path() / "other").string()};
    Probe beside("beside");
    EXPECT_EQ(beside.line(), "primary");
    beside.end_input();
    EXPECT_EQ(beside.line(), "quitting");
    EXPECT_EQ(beside.status(), 0);
  }
  first->end_input();
  EXPECT_EQ(first->line(), "quitting");
  EXPECT_EQ(first->status(), 0);
}

}  // namespace
