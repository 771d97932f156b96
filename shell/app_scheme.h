#pragma once

#include <QWebEngineUrlSchemeHandler>
#include <string>

#include "config/asset_table.h"

namespace tavelo::shell {

// Registers the app scheme (secure, CORS-enabled, local). Must run before QApplication exists.
void register_app_scheme();

// Serves the embedded asset table on the app scheme: the path without the query is looked up,
// the entry decompressed and sent with its MIME type; HTML pages carry `html_policy`. Other
// paths and hosts are not found. Main thread (Qt calls it there).
class AppSchemeHandler final : public QWebEngineUrlSchemeHandler {
  Q_OBJECT
 public:
  AppSchemeHandler(const config::AssetTable& assets, std::string html_policy, QObject* parent)
      : QWebEngineUrlSchemeHandler(parent), assets_(assets), html_policy_(std::move(html_policy)) {}
  void requestStarted(QWebEngineUrlRequestJob* job) override;

 private:
  const config::AssetTable& assets_;
  std::string html_policy_;
};

}  // namespace tavelo::shell
