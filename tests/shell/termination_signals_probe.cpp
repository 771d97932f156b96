// A program cut down to its termination signals: prints "ready" once they are set up, echoes
// every byte of its standard input, and ends with status 0 when a signal quits it (3 when its
// input closes first).
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <cstdio>

#include "termination_signals.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  tavelo::shell::TerminationSignals termination([] { QCoreApplication::exit(0); }, nullptr);
  QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
  QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
    char byte = 0;
    if (::read(STDIN_FILENO, &byte, 1) <= 0) {
      input.setEnabled(false);
      QCoreApplication::exit(3);
      return;
    }
    [[maybe_unused]] const ssize_t written = ::write(STDOUT_FILENO, &byte, 1);
  });
  std::puts("ready");
  std::fflush(stdout);
  return QCoreApplication::exec();
}
