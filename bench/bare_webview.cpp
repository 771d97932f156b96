// The baseline of the start-up benchmark: a bare Qt WebEngine window of our own that loads
// the same page from the same app scheme, without tray, bridge, single instance or runtime.
#include <QApplication>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include "app_scheme.h"
#include "asset_source.h"
#include "context.h"

int main(int argc, char** argv) {
  tavelo::shell::register_app_scheme();
  QApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication app(argc, argv);
  auto assets = tavelo::shell::make_placeholder_assets();
  QWebEngineProfile profile(QStringLiteral("bare"));
  profile.installUrlSchemeHandler(tavelo::shell::app_scheme,
                                  new tavelo::shell::AppSchemeHandler(*assets, &profile));
  auto* page = new QWebEnginePage(&profile);
  QWebEngineView view;
  view.setPage(page);
  view.resize(1200, 800);
  view.show();
  page->load(QUrl(QStringLiteral("tavelo-app://localhost/index.html")));
  const int status = QApplication::exec();
  delete page;
  return status;
}
