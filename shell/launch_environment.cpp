#include "launch_environment.h"

#include <qpa/qplatformnativeinterface.h>

#include <QGuiApplication>
#include <cstdlib>

#include "single_instance.h"

namespace tavelo::shell {

namespace {

std::string take(const char* name) {
  const char* value = std::getenv(name);
  if (!value) return {};
  std::string taken = value;
  ::unsetenv(name);
  return taken;
}

}  // namespace

LaunchEnvironment take_launch_environment() {
  LaunchEnvironment launch;
  launch.activation_token = take("XDG_ACTIVATION_TOKEN");
  // Qt's X11 platform would take it out itself, with its event thread running.
  launch.startup_id = take("DESKTOP_STARTUP_ID");
  launch.restarted = std::getenv(restart_marker) != nullptr;
  ::unsetenv(restart_marker);
  return launch;
}

void preset_web_engine_environment() {
  // The engine's context sets this on every start (for Mesa's texture compression).
  ::setenv("force_s3tc_enable", "true", 1);
}

void hand_startup_id_to_qt(const std::string& startup_id) {
  if (startup_id.empty()) return;
  QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
  if (!native) return;
  // Only X11 has it; elsewhere the id goes unused, as Qt leaves it.
  using SetStartupId = void (*)(const char*);
  using AnyFunction = void (*)();
  const auto set = reinterpret_cast<SetStartupId>(reinterpret_cast<AnyFunction>(
      native->nativeResourceFunctionForIntegration(QByteArrayLiteral("setstartupid"))));
  if (set) set(startup_id.c_str());
}

}  // namespace tavelo::shell
