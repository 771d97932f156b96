#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;

namespace tavelo::testing {

// A child program with its standard input and output on pipes; killed if the test ends first.
class PipedChild {
 public:
  explicit PipedChild(std::vector<std::string> argv) {
    int in[2];
    int out[2];
    EXPECT_EQ(::pipe2(in, O_CLOEXEC), 0);
    EXPECT_EQ(::pipe2(out, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    std::vector<char*> args;
    for (auto& arg : argv) args.push_back(arg.data());
    args.push_back(nullptr);
    EXPECT_EQ(::posix_spawn(&pid_, argv.front().c_str(), &actions, nullptr, args.data(), environ),
              0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    input_ = in[1];
    output_ = out[0];
  }
  PipedChild(const PipedChild&) = delete;
  PipedChild& operator=(const PipedChild&) = delete;
  ~PipedChild() {
    end_input();
    if (output_ >= 0) ::close(output_);
    if (pid_ > 0 && !reaped_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }

  // The next line it prints (without the newline); empty once it has ended without one, or
  // when `timeout_ms` (if not negative) passes without a byte.
  std::string line(int timeout_ms = -1) {
    std::string text;
    char c = 0;
    while (readable(timeout_ms) && ::read(output_, &c, 1) == 1 && c != '\n') text += c;
    return text;
  }
  // Up to `count` bytes, fewer once it has ended or `timeout_ms` passes without a byte.
  std::string bytes(std::size_t count, int timeout_ms) {
    std::string text;
    char c = 0;
    while (text.size() < count && readable(timeout_ms) && ::read(output_, &c, 1) == 1) text += c;
    return text;
  }
  bool printed_within(int milliseconds) { return readable(milliseconds); }
  bool write(char byte) { return input_ >= 0 && ::write(input_, &byte, 1) == 1; }
  void end_input() {
    if (input_ >= 0) ::close(input_);
    input_ = -1;
  }
  void send(int number) const { ::kill(pid_, number); }
  // Its exit status, or 128 plus the signal that ended it.
  int status() {
    int status = 0;
    EXPECT_EQ(::waitpid(pid_, &status, 0), pid_);
    reaped_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

 private:
  bool readable(int timeout_ms) {
    pollfd ready{output_, POLLIN, 0};
    return ::poll(&ready, 1, timeout_ms) > 0;
  }

  pid_t pid_ = -1;
  int input_ = -1;
  int output_ = -1;
  bool reaped_ = false;
};

}  // namespace tavelo::testing
