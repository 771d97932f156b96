// The development program: the same shell as the product, with its service hosts sent to the
// local service on 127.0.0.1 and that service's CA trusted for them. Built only with the local
// profile; the product program contains none of this.

#include <QSslCertificate>
#include <QWebEngineCertificateError>
#include <QWebEnginePage>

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
  // The sign-in page opens in the user's browser, which knows nothing of the mappings.
  profile.mobile.web_origin = local::local_origin(service);
  profile.web_engine_arguments = {local::host_resolver_switch(service), "--no-proxy-server"};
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
