#include "qt_window.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <QWindow>

#include "context.h"
#include "page_dialogs.h"
#include "wayland_activation.h"
#include "wayland_outputs.h"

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
  if (is_app_origin(url)) {
    Q_EMIT document_navigation_accepted();
    return true;
  }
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

namespace {

// On Wayland a screen's available area is the whole output: the compositor keeps where its
// panels are to itself. This much of the output's height is left to them.
constexpr int kWaylandPanelAllowance = 64;

Area work_area_of(const QScreen& screen) {
  QRect area = screen.availableGeometry();
  if (on_wayland()) {
    // A compositor that lays out in device pixels gives a window a scale's part of the size Qt
    // reports.
    if (const qreal scale = screen.devicePixelRatio();
        scale > 1 && outputs_laid_out_in_device_pixels()) {
      area.setSize((QSizeF(area.size()) / scale).toSize());
    }
    area.setHeight(std::max(0, area.height() - kWaylandPanelAllowance));
  }
  return {area.x(), area.y(), area.width(), area.height()};
}

}  // namespace

void MainWindow::fit_first_window(Extent configured, Extent minimum) {
  minimum_ = minimum;
  first_fit_ = configured;
  fit_minimum();
  // The frame is not known before the window manager has framed the window: placed without it
  // now, and again with it when the window is first exposed.
  place({});
}

FrameMargins MainWindow::frame_margins() const {
  const QWindow* window = windowHandle();
  if (!window) return {};
  const QMargins margins = window->frameMargins();
  return {margins.left(), margins.top(), margins.right(), margins.bottom()};
}

void MainWindow::fit_minimum() {
  const QScreen* on = windowHandle() ? windowHandle()->screen() : screen();
  if (!on) return;
  const Extent fitted = fitting_minimum(minimum_, work_area_of(*on), frame_margins());
  if (minimumSize() != QSize(fitted.width, fitted.height)) {
    setMinimumSize(fitted.width, fitted.height);
  }
}

void MainWindow::follow_screen(QScreen* screen) {
  disconnect(screen_area_);
  if (screen) {
    screen_area_ =
        connect(screen, &QScreen::availableGeometryChanged, this, [this] { fit_minimum(); });
  }
  fit_minimum();
}

void MainWindow::place(FrameMargins frame) {
  const QScreen* on = windowHandle() ? windowHandle()->screen() : screen();
  if (!on || !first_fit_) return;
  const Area work = work_area_of(*on);
  const Area area =
      first_window_area(*first_fit_, fitting_minimum(minimum_, work, frame), work, frame);
  if (on_wayland()) {
    // The compositor places the window; where the configured size does not fit, it also knows
    // the room beside its panels, which it gives a maximised window.
    const bool fits = area.width >= first_fit_->width && area.height >= first_fit_->height;
    if (!fits) setWindowState(windowState() | Qt::WindowMaximized);
    resize(area.width, area.height);
    first_fit_.reset();
    return;
  }
  const QRect wanted(area.x, area.y, area.width, area.height);
  if (geometry() != wanted) setGeometry(wanted);
}

void MainWindow::keep_on_screens() {
  // Wayland keeps where windows are to the compositor.
  if (on_wayland()) return;
  std::vector<Area> areas;
  for (const QScreen* screen : QGuiApplication::screens()) areas.push_back(work_area_of(*screen));
  const QRect outer = frameGeometry();
  const QRect inner = geometry();
  const Area now{outer.x(), outer.y(), outer.width(), outer.height()};
  const Area moved = onto_screen(now, areas);
  if (moved == now) return;
  const int left = inner.x() - outer.x();
  const int top = inner.y() - outer.y();
  setGeometry(moved.x + left, moved.y + top, moved.width - (outer.width() - inner.width()),
              moved.height - (outer.height() - inner.height()));
}

void MainWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  QWindow* window = windowHandle();
  if (!window) return;
  // The frame is known once the window is first exposed: its minimum is fitted again then.
  if (!framed_) window->installEventFilter(this);
  if (!following_screens_) {
    following_screens_ = true;
    connect(window, &QWindow::screenChanged, this, &MainWindow::follow_screen);
    follow_screen(window->screen());
  }
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  QWindow* window = windowHandle();
  if (!framed_ && watched == window && event->type() == QEvent::Expose && window->isExposed()) {
    window->removeEventFilter(this);
    framed_ = true;
    fit_minimum();
    if (first_fit_) place(frame_margins());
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
