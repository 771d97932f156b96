#include "web_profile_location.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

namespace tavelo::shell {

std::filesystem::path web_profile_directory(const std::string& name) {
  // The web engine's own choice: the application's data location, else a dot directory in
  // the home directory, then "QtWebEngine" and the profile's name.
  QString base = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
  if (base.isEmpty()) base = QDir::homePath() + "/." + QCoreApplication::applicationName();
  return std::filesystem::path(base.toStdString()) / "QtWebEngine" / name;
}

std::filesystem::path web_profile_lock(const std::string& name) {
  auto profile = web_profile_directory(name);
  return profile.parent_path() / (name + ".instance.lock");
}

}  // namespace tavelo::shell
