// The web engine profile's folders stay where the program kept them when the application bore
// its technical name, now that the application is named with the product's name.
#include "web_profile_location.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QStandardPaths>
#include <filesystem>
#include <optional>
#include <string>

#include "support/scoped_env.h"

namespace tavelo::shell {
namespace {

const std::string technical_name = "tavelo-desktop";

struct Case {
  const char* what;
  std::optional<std::string> home, data_home, cache_home;
};

// Where Qt put the profile while the application was named `technical_name`.
std::filesystem::path earlier(QStandardPaths::StandardLocation location) {
  QCoreApplication::setApplicationName(QString::fromStdString(technical_name));
  const QString base = QStandardPaths::writableLocation(location);
  return (std::filesystem::path(base.toStdString()) / "QtWebEngine" / technical_name)
      .lexically_normal();
}

TEST(WebProfileLocation, TheProfileStaysWhereItWasWhenTheApplicationBoreTheTechnicalName) {
  const Case cases[] = {
      {"XDG folders given", "/home/u", "/srv/u/data", "/srv/u/cache"},
      {"no XDG folders", "/home/u", std::nullopt, std::nullopt},
      {"empty XDG folders", "/home/u", "", ""},
      {"relative XDG folders", "/home/u", "data", "cache"},
      {"a home with a trailing slash", "/home/u/", std::nullopt, std::nullopt},
      {"XDG folders with blanks", "/home/u", "/srv/my data", "/srv/my cache"},
      {"no home", std::nullopt, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::ScopedEnv home("HOME", c.home);
    testing::ScopedEnv data("XDG_DATA_HOME", c.data_home);
    testing::ScopedEnv cache("XDG_CACHE_HOME", c.cache_home);
    const auto data_before = earlier(QStandardPaths::AppDataLocation);
    const auto cache_before = earlier(QStandardPaths::CacheLocation);

    QCoreApplication::setApplicationName(QStringLiteral("Tavelo Desktop"));
    EXPECT_EQ(web_profile_directory(technical_name).lexically_normal(), data_before);
    EXPECT_EQ(web_profile_cache_directory(technical_name).lexically_normal(), cache_before);
    EXPECT_EQ(web_profile_lock(technical_name).lexically_normal(),
              data_before.parent_path() / "tavelo-desktop.instance.lock");
  }
}

}  // namespace
}  // namespace tavelo::shell
