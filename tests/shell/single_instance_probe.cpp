// A launch cut down to its single-instance step: prints "primary" or "handed_over". The
// running instance prints "received <first argument>" for each later launch and ends when its
// standard input closes.
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <cstdio>
#include <string>
#include <vector>

#include "single_instance.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  tavelo::shell::SingleInstance instance(nullptr);
  const std::vector<std::string> args(argv, argv + argc);
  auto outcome = instance.acquire(args, "/", [](std::vector<std::string> later, std::string) {
    std::printf("received %s\n", later.size() > 1 ? later[1].c_str() : "");
    std::fflush(stdout);
  });
  if (!outcome) {
    std::fprintf(stderr, "%s\n", outcome.error().c_str());
    return 101;
  }
  if (*outcome == tavelo::shell::SingleInstance::Outcome::handed_over) {
    std::puts("handed_over");
    return 0;
  }
  std::puts("primary");
  std::fflush(stdout);
  QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
  QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
    char byte = 0;
    if (::read(STDIN_FILENO, &byte, 1) <= 0) QCoreApplication::quit();
  });
  return QCoreApplication::exec();
}
