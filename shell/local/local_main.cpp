// The development program: the same shell as the product, with its service hosts sent to the
// local service on 127.0.0.1 and that service's CA trusted for them. Built only with the local
// profile; the product program contains none of this.

#include <QNetworkRequest>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QUrl>
#include <QWebEngineCertificateError>
#include <QWebEnginePage>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "local/local_profile.h"
#include "local/local_service_values.h"
#include "run.h"

namespace {

namespace local = tavelo::shell::local;

tavelo::shell::LaunchProfile local_profile() {
  const local::LocalService service = local::compiled_in_local_service();
  tavelo::shell::LaunchProfile profile;
  // The API hosts keep their real names and port 443; only the connection goes elsewhere.
  profile.transport =
      tavelo::http::TransportOptions{local::connect_to_mappings(service), service.ca_pem};
  // Proxy tests only: every stack follows the system's proxy settings as the product does.
  // The native side's and the updater's tunnels lead to the local service by their mappings.
  // The web engine's cannot (a proxy resolves the name itself): the test's proxy finds the
  // service under the real names, and the engine resolves none of them, so what it fetches
  // from a service host goes through the proxy or fails.
  const char* proxied = std::getenv("TAVELO_LOCAL_SYSTEM_PROXY");
  profile.transport->system_proxy = proxied && std::string_view(proxied) == "1";
  // The sign-in page opens in the user's browser, which knows nothing of the mappings.
  profile.mobile.web_origin = local::local_origin(service);
  profile.web_engine_arguments =
      profile.transport->system_proxy
          ? std::vector<std::string>{local::unresolved_hosts_switch(service)}
          : std::vector<std::string>{local::host_resolver_switch(service), "--no-proxy-server"};
  // Addresses the program hands to the desktop's browser (downloads, confirmation pages) stay
  // on the local service too.
  profile.route_browser_url = [service](const std::string& url) {
    return local::browser_url(service, url);
  };
  // The updater's own network stack knows neither: the name stays what TLS checks and the
  // service sees, only the connection goes to the service, trusting its CA alone.
  profile.route_update_request = [service](QNetworkRequest& request) {
    QUrl url = request.url();
    if (!local::covers(service.hosts, url.host().toStdString())) return;
    request.setPeerVerifyName(url.host());
    request.setRawHeader("Host", url.host().toUtf8());
    url.setHost(QStringLiteral("127.0.0.1"));
    url.setPort(service.port);
    request.setUrl(url);
    QSslConfiguration tls = request.sslConfiguration();
    tls.setCaCertificates(
        QSslCertificate::fromData(QByteArray::fromStdString(service.ca_pem), QSsl::Pem));
    request.setSslConfiguration(tls);
  };
  profile.setup_page = [ca = service.ca_pem](QWebEnginePage& page) {
    QObject::connect(
        &page, &QWebEnginePage::certificateError, &page,
        [ca](const QWebEngineCertificateError& error) {
          QWebEngineCertificateError decision = error;
          std::vector<std::string> chain;
          for (const auto& cert : error.certificateChain())
            chain.push_back(cert.toPem().toStdString());
          const std::string host = error.url().host().toStdString();
          if (error.type() == QWebEngineCertificateError::CertificateAuthorityInvalid &&
              local::chain_ends_at(chain, ca, host)) {
            decision.acceptCertificate();
          } else {
            decision.rejectCertificate();
          }
        });
  };
  return profile;
}

}  // namespace

int main(int argc, char** argv) { return tavelo::shell::run(argc, argv, local_profile()); }
