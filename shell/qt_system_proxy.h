#pragma once

#include <functional>
#include <string>

class QObject;
class QUrl;
class QWebEnginePage;

namespace tavelo::shell {

// Qt's own network stacks (the updater's, and the web engine's, which reads Qt's application
// proxy) follow the system's proxy settings through the same resolver as the native HTTP
// engine. The web engine takes one proxy for all its traffic: the one named for `page_url`,
// where the page's realtime connection and pictures go. Qt's queries never wait: they get the
// last answer known for the URL's origin while a fresh lookup runs elsewhere, and a proxy that
// takes no connection while none is known, the settings cannot be read, or they name only
// proxies Qt cannot use. Main thread, once.
void follow_system_proxy(const std::string& page_url);

// Whether `follow_system_proxy` was called.
[[nodiscard]] bool follows_system_proxy();

// Runs `then` on the main thread once the settings' answer for `url` is known (a few seconds at
// most), at once while one is kept or the settings are not followed; never after `context` is
// gone. For a Qt request that should not go out before its proxy is known. Main thread.
void when_proxy_known(const QUrl& url, QObject& context, std::function<void()> then);

// A proxy that asks the page for a sign-in gets the credentials its settings give, as the
// native side sends them; without any the request fails as before. Main thread.
void answer_proxy_sign_in(QWebEnginePage& page);

// The engine asks for a proxy's sign-in only for a navigation, never for a page's pictures or
// realtime connection, whose tunnels then fail. Behind a proxy whose settings give credentials,
// one navigation through it in `page`'s profile signs in first, and `then` runs when it is done
// (or after a few seconds); otherwise `then` runs once the settings have answered (or after a
// few seconds). Main thread.
void sign_in_to_proxy_first(QWebEnginePage& page, std::function<void()> then);

}  // namespace tavelo::shell
