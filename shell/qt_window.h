#pragma once

#include <QWebEnginePage>
#include <QWidget>
#include <functional>
#include <optional>
#include <utility>

#include "interface_language.h"
#include "window_placement.h"

class QWebEngineView;
class QWebEngineProfile;

namespace tavelo::shell {

struct PageDialogContext;

// The page of window "main": it never leaves the app origin. Main-frame navigations to other
// URLs are refused; http, https, mailto and tel ones go to `open_navigation`, which opens them
// only inside the opener's capability scope. No page can open another window: a window the
// page opens (`window.open`, a link with a target) is a hidden page whose first navigation
// goes to `open_window`. Camera, microphone and screen capture are granted to the app origin
// only; notifications to the app origin as `on_notification_request` answers; every other
// feature and every other origin is refused. The page's alert, confirm and
// prompt are the shell's dialogs, titled like the window, in the interface's language.
class AppPage final : public QWebEnginePage {
  Q_OBJECT
 public:
  AppPage(QWebEngineProfile* profile, std::function<void(const QUrl&)> open_navigation,
          std::function<void(const QUrl&)> open_window, QObject* parent);

  [[nodiscard]] static bool is_app_origin(const QUrl& url);
  [[nodiscard]] static bool may_use_feature(const QUrl& security_origin, Feature feature);

  void set_interface_language(InterfaceLanguage language) { language_ = language; }
  // The app origin asked for the notification permission; the handler answers it later.
  void set_notification_request_handler(std::function<void()> handler) {
    on_notification_request_ = std::move(handler);
  }

 Q_SIGNALS:
  // The main frame goes on to load another document of the app origin (a reload among them).
  void document_navigation_accepted();

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool is_main_frame) override;
  QWebEnginePage* createWindow(WebWindowType type) override;
  void javaScriptAlert(const QUrl& origin, const QString& message) override;
  bool javaScriptConfirm(const QUrl& origin, const QString& message) override;
  bool javaScriptPrompt(const QUrl& origin, const QString& message, const QString& proposed,
                        QString* answer) override;

 private:
  [[nodiscard]] PageDialogContext dialog_context() const;

  std::function<void(const QUrl&)> open_navigation_;
  std::function<void(const QUrl&)> open_window_;
  std::function<void()> on_notification_request_;
  InterfaceLanguage language_ = InterfaceLanguage::german;
};

// The stand-in for a window the page asked for: never shown, never loads anything; it hands
// its first main-frame navigation to the external opener and then goes away. Main thread.
class ExternalWindowPage final : public QWebEnginePage {
  Q_OBJECT
 public:
  ExternalWindowPage(QWebEngineProfile* profile, std::function<void(const QUrl&)> open_external,
                     QObject* parent);

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool is_main_frame) override;

 private:
  std::function<void(const QUrl&)> open_external_;
  bool handled_ = false;
};

// Opens http, https, mailto and tel URLs with `open_external`; others are dropped.
void open_if_external(const QUrl& url, const std::function<void(const QUrl&)>& open_external);

// The top-level window "main": hosts the view; a close request goes to `on_close`, which
// returns true to prevent it.
class MainWindow final : public QWidget {
  Q_OBJECT
 public:
  MainWindow(QWebEnginePage* page, std::function<bool()> on_close);
  [[nodiscard]] QWebEngineView* view() const { return view_; }

  // Main thread, before the first show: the window takes `configured` at most and fits its
  // screen's work area, centred, frame included once the window manager has framed it. Its
  // minimum is `minimum` at most the work area, on every screen it comes to.
  void fit_first_window(Extent configured, Extent minimum);

  // Main thread, before the window is shown again: a window whose screen went away, or that
  // lies partly off the screens, is moved (and made smaller where needed) onto one.
  void keep_on_screens();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void place(FrameMargins frame);
  void fit_minimum();
  void follow_screen(QScreen* screen);
  [[nodiscard]] FrameMargins frame_margins() const;

  QWebEngineView* view_;
  std::function<bool()> on_close_;
  std::optional<Extent> first_fit_;  // the configured size, until placed
  bool framed_ = false;              // first exposed, so the frame is known
  Extent minimum_;
  bool following_screens_ = false;
  QMetaObject::Connection screen_area_;
};

}  // namespace tavelo::shell
