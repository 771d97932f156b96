// Launches at the same moment: exactly one becomes the running instance, the others hand their
// arguments to it and end with status 0; a restarted process waits for the one before it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "support/scoped_env.h"
#include "support/temp_dir.h"

extern char** environ;

namespace {

// A probe with its standard input and output on pipes.
class Probe {
 public:
  explicit Probe(const std::string& argument) {
    int in[2];
    int out[2];
    EXPECT_EQ(::pipe2(in, O_CLOEXEC), 0);
    EXPECT_EQ(::pipe2(out, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    std::string program = TAVELO_SINGLE_INSTANCE_PROBE;
    std::string arg = argument;
    char* argv[] = {program.data(), arg.data(), nullptr};
    EXPECT_EQ(::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    input_ = in[1];
    output_ = out[0];
  }
  Probe(const Probe&) = delete;
  Probe& operator=(const Probe&) = delete;
  ~Probe() {
    end_input();
    if (output_ >= 0) ::close(output_);
    if (pid_ > 0 && !reaped_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }

  // The next line it prints; empty once it has ended without one.
  std::string line() {
    std::string text;
    char c = 0;
    while (::read(output_, &c, 1) == 1 && c != '\n') text += c;
    return text;
  }
  bool printed_within(int milliseconds) {
    pollfd ready{output_, POLLIN, 0};
    return ::poll(&ready, 1, milliseconds) > 0;
  }
  void end_input() {
    if (input_ >= 0) ::close(input_);
    input_ = -1;
  }
  int status() {
    int status = 0;
    EXPECT_EQ(::waitpid(pid_, &status, 0), pid_);
    reaped_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

 private:
  pid_t pid_ = -1;
  int input_ = -1;
  int output_ = -1;
  bool reaped_ = false;
};

TEST(SingleInstance, OfTwoLaunchesAtTheSameMomentExactlyOneIsTheRunningInstance) {
  for (int round = 0; round < 30; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    tavelo::testing::TempDir runtime{"tavelo-instance-"};
    tavelo::testing::ScopedEnv env{"XDG_RUNTIME_DIR", runtime.path().string()};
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

TEST(SingleInstance, ARestartedProcessBecomesTheInstanceOnlyOnceTheOneBeforeItHasEnded) {
  tavelo::testing::TempDir runtime{"tavelo-instance-"};
  tavelo::testing::ScopedEnv env{"XDG_RUNTIME_DIR", runtime.path().string()};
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

}  // namespace
