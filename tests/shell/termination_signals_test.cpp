// Termination signals against a probe program: a plain SIGHUP or SIGINT ends it cleanly, one
// ignored by whoever started it (nohup, a shell's background job) leaves it running.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>
#include <utility>

#include "support/piped_child.h"

namespace {

constexpr int kWaitMs = 10000;

// The probe, started through a shell that first ignores `ignored` (when not empty) as nohup does.
class Probe : public tavelo::testing::PipedChild {
 public:
  explicit Probe(const std::string& ignored)
      : PipedChild({"/bin/sh", "-c",
                    (ignored.empty() ? "" : "trap '' " + ignored + "; ") + "exec \"$0\"",
                    TAVELO_TERMINATION_SIGNALS_PROBE}) {}
  // Whether it still answers: an echo needs an event loop that has not quit.
  bool answers(char byte) { return write(byte) && bytes(1, kWaitMs) == std::string(1, byte); }
};

TEST(TerminationSignals, APlainHangupOrInterruptEndsTheProgramCleanly) {
  for (const int number : {SIGHUP, SIGINT, SIGTERM}) {
    Probe probe("");
    ASSERT_EQ(probe.line(kWaitMs), "ready");
    probe.send(number);
    EXPECT_EQ(probe.status(), 0) << number;
  }
}

TEST(TerminationSignals, AHangupOrInterruptIgnoredAtStartStaysIgnored) {
  for (const auto& [name, number] : {std::pair{"HUP", SIGHUP}, std::pair{"INT", SIGINT}}) {
    Probe probe(name);
    ASSERT_EQ(probe.line(kWaitMs), "ready");
    probe.send(number);
    // Had the signal reached a handler, its quit would be under way by the second answer.
    EXPECT_TRUE(probe.answers('a')) << name;
    EXPECT_TRUE(probe.answers('b')) << name;
    probe.send(SIGTERM);  // still ends the program
    EXPECT_EQ(probe.status(), 0) << name;
  }
}

}  // namespace
