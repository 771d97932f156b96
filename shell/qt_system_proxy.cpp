#include "qt_system_proxy.h"

#include <QAuthenticator>
#include <QNetworkProxy>
#include <QNetworkProxyFactory>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineSettings>
#include <array>
#include <memory>
#include <mutex>
#include <string_view>
#include <utility>

#include "http/proxy_resolver.h"

namespace tavelo::shell {

namespace {

// Qt's proxies: an HTTP proxy and SOCKS 5.
constexpr std::array<std::string_view, 3> kQtProxySchemes = {"http", "socks5", "socks5h"};

// How long the page waits for the settings' first answer before it loads anyway: the engine
// takes its proxy when the page loads and asks again only at its next request.
constexpr int kPageWaitForProxyMs = 3000;

// How long the page waits for the sign-in to a proxy before it loads anyway.
constexpr int kProxySignInWaitMs = 10000;

// Where a request goes while the settings give no proxy Qt can use: to a port that takes no
// connection, as Qt's proxies cannot say that a request must fail rather than go direct.
QNetworkProxy refusing_proxy() {
  return QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), 0);
}

// The settings' answer for Qt, or the refusing proxy while none is known.
QNetworkProxy qt_proxy(const std::optional<http::ProxyChoice>& choice) {
  if (!choice) return refusing_proxy();
  const auto usable = http::usable_proxy(*choice, kQtProxySchemes);
  if (!usable) return refusing_proxy();
  if (usable->empty()) return QNetworkProxy(QNetworkProxy::NoProxy);
  const auto parts = http::split_proxy_url(*usable);
  if (!parts) return refusing_proxy();
  const auto type = parts->scheme == "http" ? QNetworkProxy::HttpProxy : QNetworkProxy::Socks5Proxy;
  return QNetworkProxy(type, QString::fromStdString(parts->host), static_cast<quint16>(parts->port),
                       QString::fromStdString(parts->user),
                       QString::fromStdString(parts->password));
}

// Where the web engine's proxy was chosen for, once the system's settings are followed.
QUrl& proxied_url() {
  static QUrl url;
  return url;
}

std::string lookup_url(const QUrl& url) { return url.toString(QUrl::FullyEncoded).toStdString(); }

// Never waits: the settings are read by the lookup's own processes, and a query answers with
// what is known (the last answer for the URL's origin) while a fresh lookup runs. Qt asks from
// any thread, the main thread too, under a lock of its own.
class SystemProxyFactory final : public QNetworkProxyFactory {
 public:
  explicit SystemProxyFactory(std::string page_url) : page_url_(std::move(page_url)) {}

  // A query without a URL is the application proxy, which the web engine reads.
  QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery& query) override {
    const QUrl url = query.url();
    return {qt_proxy(http::system_proxy().latest(url.isEmpty() ? page_url_ : lookup_url(url)))};
  }

 private:
  std::string page_url_;
};

// Hands one call from a lookup's thread to the main thread while `parent` still exists.
class Mailbox final : public QObject {
 public:
  struct Address {
    std::mutex mutex;
    Mailbox* box = nullptr;
  };

  explicit Mailbox(QObject* parent) : QObject(parent), address_(std::make_shared<Address>()) {
    address_->box = this;
  }
  ~Mailbox() override {
    const std::lock_guard lock(address_->mutex);
    address_->box = nullptr;
  }
  [[nodiscard]] std::shared_ptr<Address> address() const { return address_; }

  // From any thread. A call posted to a box that goes before it runs is dropped with it.
  static void post(const std::shared_ptr<Address>& address, std::function<void()> call) {
    const std::lock_guard lock(address->mutex);
    if (!address->box) return;
    Mailbox* box = address->box;
    QMetaObject::invokeMethod(
        box,
        [box, call = std::move(call)] {
          box->deleteLater();
          call();
        },
        Qt::QueuedConnection);
  }

 private:
  std::shared_ptr<Address> address_;
};

// The sign-in navigation through a proxy whose settings give credentials; `then` runs once it
// is done (or after a few seconds), or at once for any other proxy.
void sign_in(QWebEnginePage& page, std::function<void()> then) {
  const QNetworkProxy proxy = QNetworkProxy::applicationProxy();
  if (proxy.type() != QNetworkProxy::HttpProxy || proxy.user().isEmpty()) {
    then();
    return;
  }
  // A navigation is the only request whose proxy challenge the engine answers with the
  // application proxy's credentials; it keeps them for the tunnels of the page's own requests.
  auto* probe = new QWebEnginePage(page.profile(), &page);
  probe->settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
  answer_proxy_sign_in(*probe);
  auto pending = std::make_shared<std::function<void()>>(std::move(then));
  const auto finish = [probe, pending] {
    if (!*pending) return;
    auto next = std::exchange(*pending, nullptr);
    probe->deleteLater();
    next();
  };
  QObject::connect(probe, &QWebEnginePage::loadFinished, probe, finish);
  QTimer::singleShot(kProxySignInWaitMs, probe, finish);
  probe->load(proxied_url());
}

}  // namespace

void follow_system_proxy(const std::string& page_url) {
  proxied_url() = QUrl(QString::fromStdString(page_url));
  QNetworkProxyFactory::setApplicationProxyFactory(new SystemProxyFactory(page_url));
  // Under way while the engine starts, so the page rarely waits for it.
  (void)http::system_proxy().latest(page_url);
}

bool follows_system_proxy() { return !proxied_url().isEmpty(); }

void when_proxy_known(const QUrl& url, QObject& context, std::function<void()> then) {
  if (!follows_system_proxy() || url.isLocalFile() || url.isEmpty()) {
    then();
    return;
  }
  auto& proxy = http::system_proxy();
  const std::string target = lookup_url(url);
  if (proxy.kept(target)) {
    then();
    return;
  }
  auto* box = new Mailbox(&context);
  proxy.ask(target, [address = box->address(), then = std::move(then)](http::ProxyChoice) {
    Mailbox::post(address, then);
  });
}

void answer_proxy_sign_in(QWebEnginePage& page) {
  QObject::connect(&page, &QWebEnginePage::proxyAuthenticationRequired, &page,
                   [](const QUrl&, QAuthenticator* authenticator, const QString& proxy_host) {
                     const QNetworkProxy proxy = QNetworkProxy::applicationProxy();
                     if (proxy.hostName() != proxy_host || proxy.user().isEmpty()) return;
                     authenticator->setUser(proxy.user());
                     authenticator->setPassword(proxy.password());
                   });
}

void sign_in_to_proxy_first(QWebEnginePage& page, std::function<void()> then) {
  if (!follows_system_proxy()) {
    then();
    return;
  }
  auto pending = std::make_shared<std::function<void()>>(std::move(then));
  const auto load = [pending] {
    if (*pending) std::exchange(*pending, nullptr)();
  };
  QTimer::singleShot(kPageWaitForProxyMs, &page, load);
  when_proxy_known(proxied_url(), page, [&page, load] { sign_in(page, load); });
}

}  // namespace tavelo::shell
