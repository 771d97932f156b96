#pragma once

#include <QWebEngineUrlSchemeHandler>

#include "asset_source.h"

namespace tavelo::shell {

// Registers the app scheme (secure, CORS-enabled, local). Must run before QApplication exists.
void register_app_scheme();

// Serves the app scheme from an asset source. Main thread (Qt calls it there).
class AppSchemeHandler final : public QWebEngineUrlSchemeHandler {
  Q_OBJECT
 public:
  AppSchemeHandler(const AssetSource& assets, QObject* parent)
      : QWebEngineUrlSchemeHandler(parent), assets_(assets) {}
  void requestStarted(QWebEngineUrlRequestJob* job) override;

 private:
  const AssetSource& assets_;
};

}  // namespace tavelo::shell
