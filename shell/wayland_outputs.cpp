#include "wayland_outputs.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QVariantMap>

#include "wayland_activation.h"

namespace tavelo::shell {

namespace {
constexpr const char* kDisplayConfig = "org.gnome.Mutter.DisplayConfig";
// Mutter answers at once; a stalled bus must not hold the first window up for long.
constexpr int kAnswerMs = 1000;
// GetCurrentState's "layout-mode": 1 logical pixels, 2 device pixels.
constexpr uint kDevicePixels = 2;
}  // namespace

bool outputs_laid_out_in_device_pixels() {
  if (!on_wayland()) return false;
  QDBusConnection bus = QDBusConnection::sessionBus();
  const QString service = QString::fromLatin1(kDisplayConfig);
  if (!bus.isConnected() || !bus.interface() || !bus.interface()->isServiceRegistered(service)) {
    return false;
  }
  const QDBusMessage call =
      QDBusMessage::createMethodCall(service, QStringLiteral("/org/gnome/Mutter/DisplayConfig"),
                                     service, QStringLiteral("GetCurrentState"));
  const QDBusMessage reply = bus.call(call, QDBus::Block, kAnswerMs);
  // (serial, monitors, logical monitors, properties)
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 4) return false;
  const auto properties = qdbus_cast<QVariantMap>(reply.arguments().at(3));
  bool known = false;
  const uint mode = properties.value(QStringLiteral("layout-mode")).toUInt(&known);
  return known && mode == kDevicePixels;
}

}  // namespace tavelo::shell
