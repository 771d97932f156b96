#include "product_name.h"

#include <QGuiApplication>
#include <QString>
#include <QWindow>

namespace tavelo::shell {

void take_product_name(const std::string& product_name) {
  if (QGuiApplication::platformName() == QLatin1String("xcb")) {
    // Qt's X11 platform reads the window class from the application's name once, as it makes
    // its first native window, and keeps it for every window after: a window made and dropped
    // here, never shown, fixes it before the name changes.
    QWindow first;
    first.create();
  }
  QGuiApplication::setApplicationName(QString::fromStdString(product_name));
}

}  // namespace tavelo::shell
