#pragma once

// How the window reaches screen readers on Linux, through Qt's AT-SPI bridge. Qt-only.

#include <QAccessible>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <deque>

class QDBusServiceWatcher;
class QWidget;

namespace tavelo::shell {

// Before the application object exists: the web engine may build the page's accessibility
// tree, and Qt's bridge joins the accessibility bus whatever the desktop said at start, so that
// a screen reader started later finds the window. Whether the page's tree is built is
// AccessibilitySwitch's business.
void prepare_accessibility();

// Main thread, made once the web engine runs. The page's accessibility tree is built only
// while the desktop says assistive technology is on (org.a11y.Status IsEnabled, which Orca sets
// as it starts, or ScreenReaderEnabled), read at start and followed on every change: without a
// screen reader the engine keeps no tree and costs nothing.
class AccessibilitySwitch final : public QObject, public QAccessible::ActivationObserver {
  Q_OBJECT
 public:
  explicit AccessibilitySwitch(QObject* parent);
  ~AccessibilitySwitch() override;
  AccessibilitySwitch(const AccessibilitySwitch&) = delete;
  AccessibilitySwitch& operator=(const AccessibilitySwitch&) = delete;

  // Whether the desktop says assistive technology is on.
  [[nodiscard]] bool on() const { return wanted_; }

  void accessibilityActiveChanged(bool active) override;

 private Q_SLOTS:
  void status_changed(const QString& interface, const QVariantMap& changed, const QStringList&);

 private:
  void read_status();
  void apply(bool wanted);

  QDBusServiceWatcher* watcher_ = nullptr;
  bool wanted_ = false;
  // What the observers were told last.
  bool active_ = false;
  bool applying_ = false;
};

// Main thread, for the window's web view. When the keyboard comes back to the view from
// elsewhere (a dialog of the window closed, the window activated again), Qt tells screen
// readers only that the view has focus, and the engine says nothing, as focus in the page never
// moved: the page's focused control is then named after it, as browsers do.
void name_page_focus_on_return(QWidget* view);

// Main thread: speaks texts through Qt's bridge. Qt 6.4 has no announcement event and carries
// no live region of the page, so each text becomes a notification of the window shown for a
// moment, which screen readers read aloud as it appears.
class Announcer final {
 public:
  explicit Announcer(QObject* window) : window_(window) {}
  ~Announcer();
  Announcer(const Announcer&) = delete;
  Announcer& operator=(const Announcer&) = delete;

  void announce(const QString& text);

 private:
  QPointer<QObject> window_;
  // The latest few, kept while a screen reader may still ask for their text.
  std::deque<QPointer<QObject>> shown_;
};

}  // namespace tavelo::shell
