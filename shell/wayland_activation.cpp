/*
 * Sends xdg-activation requests over the Wayland connection that Qt already holds. Both public
 * calls first get the display and surface from Qt, then the activation global, which is looked up
 * once and kept in a static. activate_with_token() passes on a token it was given, while
 * ask_for_attention() first requests one and waits for it. The answers arrive on a private event
 * queue, so that waiting does not run Qt's handlers.
 */
#include "wayland_activation.h"

#include <qpa/qplatformnativeinterface.h>
#include <wayland-client.h>

#include <QGuiApplication>
#include <QWindow>
#include <cstring>
#include <string>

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

// libwayland aborts when an event arrives for an empty listener slot, so the removal event needs a
// function even though it is ignored.
void on_global_remove(void*, wl_registry*, uint32_t) {}

const wl_registry_listener registry_listener{&on_global, &on_global_remove};

Activation* activation_for(wl_display* display) {
  static Activation activation;
  // A display already asked is not asked again, even when it offered no activation: the null
  // global is remembered as the answer.
  if (activation.display == display) return activation.global ? &activation : nullptr;
  activation.display = display;
  activation.queue = wl_display_create_queue(display);
  // The registry inherits the wrapper's queue at creation, so its first events already land there.
  // Setting the queue on the display itself would redirect Qt's own events.
  auto* wrapped = static_cast<wl_display*>(wl_proxy_create_wrapper(display));
  wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(wrapped), activation.queue);
  wl_registry* registry = wl_display_get_registry(wrapped);
  wl_proxy_wrapper_destroy(wrapped);
  wl_registry_add_listener(registry, &registry_listener, &activation);
  // One round trip is enough: the compositor announces its existing globals before it answers the
  // sync.
  wl_display_roundtrip_queue(display, activation.queue);
  // The bound global does not depend on the registry and remains usable.
  wl_registry_destroy(registry);
  return activation.global ? &activation : nullptr;
}

}  // namespace

namespace {

void on_token_done(void* data, xdg_activation_token_v1*, const char* token) {
  *static_cast<std::string*>(data) = token;
}

const xdg_activation_token_v1_listener token_listener{&on_token_done};

struct Surface {
  wl_display* display = nullptr;
  wl_surface* surface = nullptr;
};

// Either pointer may be null, for instance the surface of a window not yet shown, so callers test
// both.
Surface surface_of(QWindow& window) {
  if (!on_wayland()) return {};
  QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
  if (!native) return {};
  return {static_cast<wl_display*>(
              native->nativeResourceForIntegration(QByteArrayLiteral("wl_display"))),
          static_cast<wl_surface*>(
              native->nativeResourceForWindow(QByteArrayLiteral("surface"), &window))};
}

}  // namespace

bool on_wayland() { return QGuiApplication::platformName().startsWith(QLatin1String("wayland")); }

bool activate_with_token(QWindow& window, const std::string& token) {
  if (!platform::usable_activation_token(token)) return false;
  const auto [display, surface] = surface_of(window);
  if (!display || !surface) return false;
  Activation* activation = activation_for(display);
  if (!activation) return false;
  xdg_activation_v1_activate(activation->global, token.c_str(), surface);
  // Requests only gather in a client buffer; the flush sends them now instead of at Qt's next one.
  wl_display_flush(display);
  return true;
}

bool ask_for_attention(QWindow& window) {
  const auto [display, surface] = surface_of(window);
  if (!display || !surface) return false;
  Activation* activation = activation_for(display);
  if (!activation) return false;
  // A token of the window's own (made on the activation's queue), with no input event behind
  // it: compositors take its use as the window asking for attention (GNOME marks it so, and
  // says it is ready).
  std::string token;
  xdg_activation_token_v1* request = xdg_activation_v1_get_activation_token(activation->global);
  xdg_activation_token_v1_add_listener(request, &token_listener, &token);
  xdg_activation_token_v1_set_surface(request, surface);
  xdg_activation_token_v1_commit(request);
  // on_token_done() writes into the local `token` during this wait, and the request is destroyed
  // before that string goes away. If no token has come by then, it stays empty and the result is
  // false.
  wl_display_roundtrip_queue(display, activation->queue);
  xdg_activation_token_v1_destroy(request);
  if (!token.empty()) xdg_activation_v1_activate(activation->global, token.c_str(), surface);
  wl_display_flush(display);
  return !token.empty();
}

}  // namespace tavelo::shell
