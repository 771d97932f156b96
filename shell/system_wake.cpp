/*
 * Routes a D-Bus signal and Qt's reachability change into one callback without merging them, so a
 * resume that also brings the network back can call it more than once.
 */
#include "system_wake.h"

#include <QDBusConnection>
#include <QNetworkInformation>

namespace tavelo::shell {

SystemWake::SystemWake(std::function<void(const std::string& cause)> woke, QObject* parent)
    : QObject(parent), woke_(std::move(woke)) {
  // The slot is looked up by its text at run time: renaming it or changing its bool argument still
  // compiles, but the signal no longer arrives.
  QDBusConnection::systemBus().connect(
      QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
      QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"), this,
      SLOT(on_prepare_for_sleep(bool)));
  if (QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability)) {
    connect(QNetworkInformation::instance(), &QNetworkInformation::reachabilityChanged, this,
            [this](QNetworkInformation::Reachability reachability) {
              // Unknown, Local and Site pass too, so a change from Local to Online calls again.
              if (reachability != QNetworkInformation::Reachability::Disconnected) {
                woke_("network");
              }
            });
  }
}

void SystemWake::on_prepare_for_sleep(bool sleeping) {
  if (!sleeping) woke_("resumed");
}

}  // namespace tavelo::shell
