#include "qt_system_proxy.h"

#include <QAuthenticator>
#include <QNetworkProxy>
#include <QNetworkProxyFactory>
#include <QWebEnginePage>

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

}  // namespace tavelo::shell
