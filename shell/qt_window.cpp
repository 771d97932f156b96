#include "qt_window.h"

#include <QCloseEvent>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <QWindow>

#include "context.h"
#include "page_dialogs.h"

namespace tavelo::shell {

AppPage::AppPage(QWebEngineProfile* profile, std::function<void(const QUrl&)> open_navigation,
                 std::function<void(const QUrl&)> open_window, QObject* parent)
    : QWebEnginePage(profile, parent),
      open_navigation_(std::move(open_navigation)),
      open_window_(std::move(open_window)) {
  // Without it Chromium answers getDisplayMedia with "Invalid state" before any permission
  // request reaches may_use_feature.
  settings()->setAttribute(QWebEngineSettings::ScreenCaptureEnabled, true);
  connect(this, &QWebEnginePage::featurePermissionRequested, this,
          [this](const QUrl& origin, Feature feature) {
            if (feature == Notifications && is_app_origin(origin) && on_notification_request_) {
              on_notification_request_();
              return;
            }
            setFeaturePermission(origin, feature,
                                 may_use_feature(origin, feature) ? PermissionGrantedByUser
                                                                  : PermissionDeniedByUser);
          });
}

bool AppPage::is_app_origin(const QUrl& url) {
  return url.scheme() == QLatin1String(config::kAppScheme) &&
         url.host() == QLatin1String(config::kAppHost) && url.port() == -1 &&
         url.userInfo().isEmpty();
}

bool AppPage::may_use_feature(const QUrl& security_origin, Feature feature) {
  switch (feature) {
    case MediaAudioCapture:
    case MediaVideoCapture:
    case MediaAudioVideoCapture:
    case DesktopVideoCapture:
    case DesktopAudioVideoCapture:
      return is_app_origin(security_origin);
    default:
      // Notifications follow the system's state, asked by the shell; nothing else is needed.
      return false;
  }
}

void open_if_external(const QUrl& url, const std::function<void(const QUrl&)>& open_external) {
  const QString scheme = url.scheme();
  if (scheme == "http" || scheme == "https" || scheme == "mailto" || scheme == "tel") {
    open_external(url);
  }
}

bool AppPage::acceptNavigationRequest(const QUrl& url, NavigationType, bool is_main_frame) {
  if (!is_main_frame) return true;  // frames never get the bridge
  if (is_app_origin(url)) return true;
  open_if_external(url, open_navigation_);
  return false;
}

QWebEnginePage* AppPage::createWindow(WebWindowType) {
  return new ExternalWindowPage(profile(), open_window_, this);
}

PageDialogContext AppPage::dialog_context() const {
  QWidget* view = QWebEngineView::forPage(this);
  QWidget* window = view ? view->window() : nullptr;
  return {window, window ? window->windowTitle() : QString(), language_};
}

void AppPage::javaScriptAlert(const QUrl&, const QString& message) {
  show_page_alert(dialog_context(), message);
}

bool AppPage::javaScriptConfirm(const QUrl&, const QString& message) {
  return ask_page_confirm(dialog_context(), message);
}

bool AppPage::javaScriptPrompt(const QUrl&, const QString& message, const QString& proposed,
                               QString* answer) {
  return ask_page_prompt(dialog_context(), message, proposed, answer);
}

namespace {
// A window the page opened but never navigated is dropped after this long.
constexpr int kUnusedWindowMs = 30'000;
}  // namespace

ExternalWindowPage::ExternalWindowPage(QWebEngineProfile* profile,
                                       std::function<void(const QUrl&)> open_external,
                                       QObject* parent)
    : QWebEnginePage(profile, parent), open_external_(std::move(open_external)) {
  QTimer::singleShot(kUnusedWindowMs, this, &QObject::deleteLater);
}

bool ExternalWindowPage::acceptNavigationRequest(const QUrl& url, NavigationType,
                                                 bool is_main_frame) {
  if (!is_main_frame || handled_) return false;
  const QString scheme = url.scheme();
  // An empty first document may come before the real address.
  if (scheme.isEmpty() || scheme == "about") return false;
  handled_ = true;
  open_if_external(url, open_external_);
  deleteLater();
  return false;
}

MainWindow::MainWindow(QWebEnginePage* page, std::function<bool()> on_close)
    : view_(new QWebEngineView(this)), on_close_(std::move(on_close)) {
  view_->setPage(page);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(view_);
}

void MainWindow::fit_first_window(Extent configured, Extent minimum) {
  setMinimumSize(minimum.width, minimum.height);
  first_fit_.emplace(configured, minimum);
  // The frame is not known before the window manager has framed the window: placed without it
  // now, and again with it when the window is first exposed.
  place({});
}

void MainWindow::place(FrameMargins frame) {
  const QScreen* on = windowHandle() ? windowHandle()->screen() : screen();
  if (!on || !first_fit_) return;
  const QRect work = on->availableGeometry();
  const Area area = first_window_area(first_fit_->first, first_fit_->second,
                                      {work.x(), work.y(), work.width(), work.height()}, frame);
  const QRect wanted(area.x, area.y, area.width, area.height);
  if (geometry() != wanted) setGeometry(wanted);
}

void MainWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (first_fit_ && windowHandle()) windowHandle()->installEventFilter(this);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  QWindow* window = windowHandle();
  if (first_fit_ && watched == window && event->type() == QEvent::Expose && window->isExposed()) {
    window->removeEventFilter(this);
    const QMargins margins = window->frameMargins();
    place({margins.left(), margins.top(), margins.right(), margins.bottom()});
    first_fit_.reset();
  }
  return QWidget::eventFilter(watched, event);
}

void MainWindow::closeEvent(QCloseEvent* event) {
  if (on_close_ && on_close_()) {
    event->ignore();
    return;
  }
  event->accept();
}

}  // namespace tavelo::shell
