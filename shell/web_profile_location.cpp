#include "web_profile_location.h"

#include <QDir>
#include <QString>
#include <QtGlobal>

namespace tavelo::shell {

namespace {

// The user's base directory as Qt's standard locations read it: the variable when it is set,
// even to a relative path, else the folder in the home directory.
std::filesystem::path xdg_home(const char* variable, const char* in_home) {
  QString base = qEnvironmentVariable(variable);
  if (base.isEmpty()) base = QDir::homePath() + QLatin1String(in_home);
  return std::filesystem::path(base.toStdString());
}

// The engine's own layout: the application's folder, then "QtWebEngine" and the profile's name.
std::filesystem::path engine_folder(const std::filesystem::path& base, const std::string& name) {
  return base / name / "QtWebEngine" / name;
}

}  // namespace

std::filesystem::path web_profile_directory(const std::string& name) {
  return engine_folder(xdg_home("XDG_DATA_HOME", "/.local/share"), name);
}

std::filesystem::path web_profile_cache_directory(const std::string& name) {
  return engine_folder(xdg_home("XDG_CACHE_HOME", "/.cache"), name);
}

std::filesystem::path web_profile_lock(const std::string& name) {
  auto profile = web_profile_directory(name);
  return profile.parent_path() / (name + ".instance.lock");
}

}  // namespace tavelo::shell
