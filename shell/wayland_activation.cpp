#include "wayland_activation.h"

#include <qpa/qplatformnativeinterface.h>
#include <wayland-client.h>

#include <QGuiApplication>
#include <QWindow>
#include <cstring>

#include "activation_token.h"
#include "xdg-activation-v1-client-protocol.h"

namespace tavelo::shell {

namespace {

// The compositor's activation global, bound once on a queue of our own so that binding never
// dispatches Qt's events.
struct Activation {
  wl_display* display = nullptr;
  wl_event_queue* queue = nullptr;
  xdg_activation_v1* global = nullptr;
};

void on_global(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
  auto* activation = static_cast<Activation*>(data);
  if (!activation->global && std::strcmp(interface, xdg_activation_v1_interface.name) == 0) {
    activation->global = static_cast<xdg_activation_v1*>(
        wl_registry_bind(registry, name, &xdg_activation_v1_interface, 1));
  }
}

void on_global_remove(void*, wl_registry*, uint32_t) {}

const wl_registry_listener registry_listener{&on_global, &on_global_remove};

Activation* activation_for(wl_display* display) {
  static Activation activation;
  if (activation.display == display) return activation.global ? &activation : nullptr;
  activation.display = display;
  activation.queue = wl_display_create_queue(display);
  auto* wrapped = static_cast<wl_display*>(wl_proxy_create_wrapper(display));
  wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(wrapped), activation.queue);
  wl_registry* registry = wl_display_get_registry(wrapped);
  wl_proxy_wrapper_destroy(wrapped);
  wl_registry_add_listener(registry, &registry_listener, &activation);
  wl_display_roundtrip_queue(display, activation.queue);
  wl_registry_destroy(registry);
  return activation.global ? &activation : nullptr;
}

}  // namespace

bool on_wayland() { return QGuiApplication::platformName().startsWith(QLatin1String("wayland")); }

bool activate_with_token(QWindow& window, const std::string& token) {
  if (!platform::usable_activation_token(token) || !on_wayland()) return false;
  QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
  if (!native) return false;
  auto* display = static_cast<wl_display*>(
      native->nativeResourceForIntegration(QByteArrayLiteral("wl_display")));
  auto* surface = static_cast<wl_surface*>(
      native->nativeResourceForWindow(QByteArrayLiteral("surface"), &window));
  if (!display || !surface) return false;
  Activation* activation = activation_for(display);
  if (!activation) return false;
  xdg_activation_v1_activate(activation->global, token.c_str(), surface);
  wl_display_flush(display);
  return true;
}

}  // namespace tavelo::shell
