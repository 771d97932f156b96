#include "qt_system_proxy.h"

#include <QAuthenticator>
#include <QNetworkProxy>
#include <QNetworkProxyFactory>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineSettings>
#include <memory>
#include <utility>

#include "http/proxy_resolver.h"

namespace tavelo::shell {

namespace {

QNetworkProxy qt_proxy(const std::string& url) {
  const auto parts = http::split_proxy_url(http::system_proxy_for(url).url);
  if (!parts) return QNetworkProxy(QNetworkProxy::NoProxy);
  const auto type =
      parts->scheme.starts_with("socks") ? QNetworkProxy::Socks5Proxy : QNetworkProxy::HttpProxy;
  return QNetworkProxy(type, QString::fromStdString(parts->host), static_cast<quint16>(parts->port),
                       QString::fromStdString(parts->user),
                       QString::fromStdString(parts->password));
}

// How long the page waits for the sign-in to a proxy before it loads anyway.
constexpr int kProxySignInWaitMs = 10000;

// Where the web engine's proxy was chosen for, once the system's settings are followed.
QUrl& proxied_url() {
  static QUrl url;
  return url;
}

class SystemProxyFactory final : public QNetworkProxyFactory {
 public:
  explicit SystemProxyFactory(std::string page_url) : page_url_(std::move(page_url)) {}

  // A query without a URL is the application proxy, which the web engine reads.
  QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery& query) override {
    const QUrl url = query.url();
    return {qt_proxy(url.isEmpty() ? page_url_ : url.toString(QUrl::FullyEncoded).toStdString())};
  }

 private:
  std::string page_url_;
};

}  // namespace

void follow_system_proxy(const std::string& page_url) {
  proxied_url() = QUrl(QString::fromStdString(page_url));
  QNetworkProxyFactory::setApplicationProxyFactory(new SystemProxyFactory(page_url));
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
  const QNetworkProxy proxy = QNetworkProxy::applicationProxy();
  if (proxied_url().isEmpty() || proxy.type() != QNetworkProxy::HttpProxy ||
      proxy.user().isEmpty()) {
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

}  // namespace tavelo::shell
