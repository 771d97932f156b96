#include "termination_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdio>

namespace tavelo::shell {
namespace {

constexpr std::array kSignals{SIGTERM, SIGINT, SIGHUP};
// How long a quit may take once a signal asked for it.
constexpr unsigned kQuitBoundSeconds = 10;

// Written by the handler, read on the main thread through the notifier.
int wake_fds[2] = {-1, -1};
std::atomic<bool> quitting{false};

extern "C" void on_termination_signal(int number) {
  // A session that ends sends several signals at once (SIGTERM, then SIGHUP): a later one
  // leaves the quit under way to write out the page's storage; the alarm still bounds it.
  if (quitting.exchange(true)) return;
  // Only async-signal-safe calls here: the alarm's default action ends a quit that hangs.
  alarm(kQuitBoundSeconds);
  const char byte = static_cast<char>(number);
  [[maybe_unused]] const ssize_t written = write(wake_fds[0], &byte, 1);
}

}  // namespace

TerminationSignals::TerminationSignals(std::function<void()> on_signal, QObject* parent)
    : QObject(parent), on_signal_(std::move(on_signal)) {
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, wake_fds) != 0) {
    std::perror("Tavelo Desktop: signals end the program at once");
    return;
  }
  notifier_ = new QSocketNotifier(wake_fds[1], QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, [this] {
    char bytes[16];
    while (read(wake_fds[1], bytes, sizeof bytes) > 0) {
    }
    if (on_signal_) on_signal_();
  });
  struct sigaction action {};
  action.sa_handler = on_termination_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (std::size_t i = 0; i < kSignals.size(); ++i) {
    const int number = kSignals[i];
    // A hangup or interrupt ignored at start (nohup, a shell's background job) stays ignored:
    // whoever started the program asked it to outlive the terminal.
    struct sigaction inherited {};
    if (number != SIGTERM && sigaction(number, nullptr, &inherited) == 0 &&
        inherited.sa_handler == SIG_IGN) {
      continue;
    }
    if (sigaction(number, &action, nullptr) == 0) handled_ |= 1u << i;
  }
}

TerminationSignals::~TerminationSignals() {
  struct sigaction action {};
  // Once a signal has started the quit, a late one must not turn its status into a signal's.
  action.sa_handler = quitting ? SIG_IGN : SIG_DFL;
  sigemptyset(&action.sa_mask);
  for (std::size_t i = 0; i < kSignals.size(); ++i) {
    if (handled_ & (1u << i)) sigaction(kSignals[i], &action, nullptr);
  }
}

}  // namespace tavelo::shell
