// The baseline of the start-up and idle benchmarks: a bare Qt WebEngine window of our own that
// loads the same page from the same app scheme, without tray, bridge, single instance or
// runtime. Given an HTML file, it shows that file instead (a static copy of a screen, no
// script), with a page area of the given size. Usage: bare_webview [page.html [WIDTHxHEIGHT]]
#include <QApplication>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include "app_scheme.h"
#include "config/application_context.h"

int main(int argc, char** argv) {
  tavelo::shell::register_app_scheme();
  QApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication app(argc, argv);
  auto context =
      tavelo::config::make_application_context(tavelo::config::default_deployment_settings());
  if (!context) return 1;
  QWebEngineProfile profile(QStringLiteral("bare"));
  profile.installUrlSchemeHandler(
      tavelo::config::kAppScheme,
      new tavelo::shell::AppSchemeHandler(*context->assets, context->html_policy, &profile));
  auto* page = new QWebEnginePage(&profile);
  QWebEngineView view;
  view.setPage(page);
  const QStringList arguments = QApplication::arguments();
  const QStringList size = arguments.size() > 2 ? arguments.at(2).split(u'x') : QStringList{};
  view.resize(size.size() == 2 ? QSize(size.at(0).toInt(), size.at(1).toInt()) : QSize(1200, 800));
  view.show();
  page->load(arguments.size() > 1 ? QUrl::fromLocalFile(arguments.at(1))
                                  : QUrl(QStringLiteral("tavelo-app://localhost/index.html")));
  const int status = QApplication::exec();
  delete page;
  return status;
}
