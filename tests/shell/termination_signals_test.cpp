// Termination signals against a probe program: a plain SIGHUP or SIGINT ends it cleanly, one
// ignored by whoever started it (nohup, a shell's background job) leaves it running.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <utility>

extern char** environ;

namespace {

// The probe, started through a shell that first ignores `ignored` (when not empty) as nohup does.
class Probe {
 public:
  explicit Probe(const std::string& ignored) {
    int in[2];
    int out[2];
    EXPECT_EQ(::pipe2(in, O_CLOEXEC), 0);
    EXPECT_EQ(::pipe2(out, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    std::string shell = "/bin/sh";
    std::string flag = "-c";
    std::string script = (ignored.empty() ? "" : "trap '' " + ignored + "; ") + "exec \"$0\"";
    std::string program = TAVELO_TERMINATION_SIGNALS_PROBE;
    char* argv[] = {shell.data(), flag.data(), script.data(), program.data(), nullptr};
    EXPECT_EQ(::posix_spawn(&pid_, shell.c_str(), &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    input_ = in[1];
    output_ = out[0];
  }
  Probe(const Probe&) = delete;
  Probe& operator=(const Probe&) = delete;
  ~Probe() {
    ::close(input_);
    ::close(output_);
    if (!reaped_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }

  // What it prints up to the next newline, or the bytes it echoes; empty once it has ended.
  std::string read(std::size_t count = 0) {
    std::string text;
    char c = 0;
    while (count == 0 || text.size() < count) {
      pollfd ready{output_, POLLIN, 0};
      if (::poll(&ready, 1, 10000) <= 0 || ::read(output_, &c, 1) != 1) break;
      if (count == 0 && c == '\n') break;
      text += c;
    }
    return text;
  }
  // Whether it still answers: an echo needs an event loop that has not quit.
  bool answers(char byte) {
    if (::write(input_, &byte, 1) != 1) return false;
    return read(1) == std::string(1, byte);
  }
  void send(int number) const { ::kill(pid_, number); }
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

TEST(TerminationSignals, APlainHangupOrInterruptEndsTheProgramCleanly) {
  for (const int number : {SIGHUP, SIGINT, SIGTERM}) {
    Probe probe("");
    ASSERT_EQ(probe.read(), "ready");
    probe.send(number);
    EXPECT_EQ(probe.status(), 0) << number;
  }
}

TEST(TerminationSignals, AHangupOrInterruptIgnoredAtStartStaysIgnored) {
  for (const auto& [name, number] : {std::pair{"HUP", SIGHUP}, std::pair{"INT", SIGINT}}) {
    Probe probe(name);
    ASSERT_EQ(probe.read(), "ready");
    probe.send(number);
    // Had the signal reached a handler, its quit would be under way by the second answer.
    EXPECT_TRUE(probe.answers('a')) << name;
    EXPECT_TRUE(probe.answers('b')) << name;
    probe.send(SIGTERM);  // still ends the program
    EXPECT_EQ(probe.status(), 0) << name;
  }
}

}  // namespace
