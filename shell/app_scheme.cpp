/*
 * Answers the web engine's requests for the app scheme from the embedded asset table. A request
 * passes the method and host checks, then its entry is found, decompressed, given the policy if it
 * is HTML, and handed to the job as an in-memory device. Each path ends in exactly one fail or
 * reply.
 */
#include "app_scheme.h"

#include <QBuffer>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <cstdio>

#include "config/app_config.h"
#include "config/policy_meta.h"

namespace tavelo::shell {

namespace {

// Decides which types get a charset: "text/css" is sent as "text/css; charset=utf-8", while
// "image/png" stays as it is. JSON and SVG are text too, though their types do not start with
// "text/".
bool is_text(std::string_view mime) {
  return mime.substr(0, 5) == "text/" || mime == "application/json" || mime == "image/svg+xml";
}

}  // namespace

void register_app_scheme() {
  QWebEngineUrlScheme scheme(config::kAppScheme);
  scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
  scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled);
  QWebEngineUrlScheme::registerScheme(scheme);
}

void AppSchemeHandler::requestStarted(QWebEngineUrlRequestJob* job) {
  const QUrl url = job->requestUrl();
  if (job->requestMethod() != "GET" && job->requestMethod() != "HEAD") {
    job->fail(QWebEngineUrlRequestJob::RequestDenied);
    return;
  }
  // QUrl gives -1 when the URL names no port, so any explicit port or user info is turned away
  // like a foreign host.
  if (url.host() != QLatin1String(config::kAppHost) || url.port() != -1 ||
      !url.userInfo().isEmpty()) {
    job->fail(QWebEngineUrlRequestJob::UrlNotFound);
    return;
  }
  // QUrl::path() holds neither query nor fragment.
  const QByteArray path = url.path(QUrl::FullyDecoded).toUtf8();
  const auto entry = config::find_asset(assets_, std::string_view(path.constData(), path.size()));
  if (!entry) {
    // Qt 6.4 jobs carry no HTTP status; "not found" is what the page sees as the 404.
    job->fail(QWebEngineUrlRequestJob::UrlNotFound);
    return;
  }
  auto bytes = config::decompress(*entry);
  if (!bytes) {
    // The details go to stderr only; the page sees just a failed request.
    std::fprintf(stderr, "%s\n", bytes.error().c_str());
    job->fail(QWebEngineUrlRequestJob::RequestFailed);
    return;
  }
  QByteArray body(reinterpret_cast<const char*>(bytes->data()),
                  static_cast<qsizetype>(bytes->size()));
  if (config::is_html(*entry)) {
    // No response headers in Qt 6.4: the policy goes into the page itself.
    auto page =
        config::with_policy_meta(std::string_view(body.constData(), body.size()), html_policy_);
    if (!page) {
      std::fprintf(stderr, "%s: %s\n", path.constData(), page.error().c_str());
      job->fail(QWebEngineUrlRequestJob::RequestFailed);
      return;
    }
    body = QByteArray::fromStdString(*page);
  }
  QByteArray mime(entry->mime_type.data(), static_cast<qsizetype>(entry->mime_type.size()));
  if (is_text(entry->mime_type)) mime += "; charset=utf-8";
  // The job owns the buffer, because the engine still reads from it after this method returns; a
  // local one would be gone by then.
  auto* device = new QBuffer(job);
  device->setData(body);
  device->open(QIODevice::ReadOnly);
  job->reply(mime, device);
}

}  // namespace tavelo::shell
