// The baseline of the start-up benchmark: a bare Qt WebEngine window of our own that loads
// the same page from the same app scheme, without tray, bridge, single instance or runtime.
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
  view.resize(1200, 800);
  view.show();
  page->load(QUrl(QStringLiteral("tavelo-app://localhost/index.html")));
  const int status = QApplication::exec();
  delete page;
  return status;
}
