#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "push/notifier.h"

namespace tavelo::platform {

struct DbusNotifierSettings {
  std::string app_name = "Tavelo";
  std::string desktop_entry = "tavelo-desktop";  // the desktop entry's file name without .desktop
  std::string app_icon;                          // an icon name or a file:// URI
  std::string default_action_label = "Öffnen";
  // How long the service may take to accept a notification.
  std::chrono::milliseconds post_timeout{10000};
  // On the notifier's thread, just before a click's on_click: the activation token the
  // service sent with it (Wayland), for the window the click brings forward.
  std::function<void(std::string token)> on_activation_token;
};

// Notifications through org.freedesktop.Notifications on the session bus. The bus is
// connected on first use (and again after it went away); clicks and closes arrive on the
// notifier's own thread, and only from the service's bus name, for notifications this
// notifier posted.
[[nodiscard]] std::shared_ptr<push::Notifier> make_dbus_notifier(DbusNotifierSettings settings,
                                                                 push::NotifierCallbacks callbacks);

}  // namespace tavelo::platform
