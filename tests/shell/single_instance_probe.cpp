// A launch cut down to its single-instance step: prints "primary", "handed_over" or "failed: "
// and why. The
// running instance prints "received <first argument>" for each later launch and leaves its
// event loop when its standard input closes, printing "quitting"; it then ends at once, or
// after the milliseconds of "--quit-takes-ms=<n>", holding its lock meanwhile as a program
// with a slow teardown does. A byte "b" on its input blocks its event loop for a second.
// "--restart-bound-ms=<n>" shortens a restarted launch's wait for the process before it. A
// later launch hands over its XDG_ACTIVATION_TOKEN, which the running one prints after the
// argument.
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "single_instance.h"
#include "web_profile_location.h"

namespace {

long option(const std::vector<std::string>& args, const std::string& name) {
  const std::string prefix = "--" + name + "=";
  for (const auto& arg : args) {
    if (arg.rfind(prefix, 0) == 0) return std::stol(arg.substr(prefix.size()));
  }
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const std::vector<std::string> args(argv, argv + argc);
  tavelo::shell::SingleInstanceOptions options;
  options.lock = tavelo::shell::web_profile_lock("tavelo-desktop");
  if (const long bound = option(args, "restart-bound-ms"); bound >= 0) {
    options.restart_bound = std::chrono::milliseconds(bound);
  }
  if (const char* token = std::getenv("XDG_ACTIVATION_TOKEN")) options.activation_token = token;
  options.restarted = std::getenv(tavelo::shell::restart_marker) != nullptr;
  tavelo::shell::SingleInstance instance(options, nullptr);
  auto outcome = instance.acquire(
      args, "/", [](std::vector<std::string> later, std::string, std::string token) {
        std::printf("received %s%s%s\n", later.size() > 1 ? later[1].c_str() : "",
                    token.empty() ? "" : " token ", token.c_str());
        std::fflush(stdout);
      });
  if (!outcome) {
    std::printf("failed: %s\n", outcome.error().c_str());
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
    if (::read(STDIN_FILENO, &byte, 1) <= 0) {
      input.setEnabled(false);
      QCoreApplication::quit();
    } else if (byte == 'b') {
      std::this_thread::sleep_for(std::chrono::seconds(1));
    }
  });
  const int status = QCoreApplication::exec();
  std::puts("quitting");
  std::fflush(stdout);
  if (const long takes = option(args, "quit-takes-ms"); takes > 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(takes));
  }
  return status;
}
