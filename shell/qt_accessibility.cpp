#include "qt_accessibility.h"

#include <QAccessibleObject>
#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <cstdlib>

namespace tavelo::shell {

namespace {

const QString a11y_service = QStringLiteral("org.a11y.Bus");
const QString a11y_path = QStringLiteral("/org/a11y/bus");
const QString status_interface = QStringLiteral("org.a11y.Status");
const QString properties_interface = QStringLiteral("org.freedesktop.DBus.Properties");

// An announcement as the accessibility tree shows it: a notification of the window, named by
// its text, with no children.
class AnnouncementAccessible final : public QAccessibleObject {
 public:
  AnnouncementAccessible(QObject* holder, QObject* window, QString text)
      : QAccessibleObject(holder), window_(window), text_(std::move(text)) {}

  QAccessibleInterface* parent() const override {
    return window_ ? QAccessible::queryAccessibleInterface(window_) : nullptr;
  }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QString text(QAccessible::Text kind) const override {
    return kind == QAccessible::Name ? text_ : QString();
  }
  QAccessible::Role role() const override { return QAccessible::Notification; }
  QAccessible::State state() const override { return {}; }

 private:
  QPointer<QObject> window_;
  QString text_;
};

constexpr std::size_t kept_announcements = 4;

}  // namespace

void prepare_accessibility() {
  // Without the first the engine is started with renderer accessibility switched off for good;
  // without the second Qt reads the desktop's switches once, at start, and a screen reader
  // turned on later never finds the program. What the user already set stands.
  ::setenv("QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY", "1", 0);
  ::setenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1", 0);
}

AccessibilitySwitch::AccessibilitySwitch(QObject* parent) : QObject(parent) {
  // The engine was told Qt's state as it started; that is where it stands now.
  active_ = QAccessible::isActive();
  QAccessible::installActivationObserver(this);
  apply(false);
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return;
  bus.connect(a11y_service, a11y_path, properties_interface, QStringLiteral("PropertiesChanged"),
              this, SLOT(status_changed(QString, QVariantMap, QStringList)));
  // The bus launcher may start after the program, or start again.
  watcher_ =
      new QDBusServiceWatcher(a11y_service, bus, QDBusServiceWatcher::WatchForRegistration, this);
  connect(watcher_, &QDBusServiceWatcher::serviceRegistered, this, [this] { read_status(); });
  read_status();
}

AccessibilitySwitch::~AccessibilitySwitch() { QAccessible::removeActivationObserver(this); }

void AccessibilitySwitch::accessibilityActiveChanged(bool active) {
  active_ = active;
  // Qt's bridge tells every observer "on" as it joins the bus; the page's tree waits for the
  // desktop's word.
  if (!applying_ && active != wanted_) apply(wanted_);
}

void AccessibilitySwitch::status_changed(const QString& interface, const QVariantMap&,
                                         const QStringList&) {
  // A change names only the switch that changed; both are read again.
  if (interface == status_interface) read_status();
}

void AccessibilitySwitch::read_status() {
  QDBusMessage call = QDBusMessage::createMethodCall(a11y_service, a11y_path, properties_interface,
                                                     QStringLiteral("GetAll"));
  call << status_interface;
  auto* pending = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call), this);
  connect(pending, &QDBusPendingCallWatcher::finished, this,
          [this](QDBusPendingCallWatcher* finished) {
            finished->deleteLater();
            const QDBusPendingReply<QVariantMap> reply = *finished;
            if (reply.isError()) return;
            const QVariantMap status = reply.value();
            apply(status.value(QStringLiteral("IsEnabled")).toBool() ||
                  status.value(QStringLiteral("ScreenReaderEnabled")).toBool());
          });
}

void AccessibilitySwitch::apply(bool wanted) {
  wanted_ = wanted;
  if (active_ == wanted) return;
  applying_ = true;
  // Tells the activation observers only, the web engine's among them; Qt's bridge stays on.
  QAccessible::setActive(wanted);
  applying_ = false;
}

void name_page_focus_on_return(QWidget* view) {
  const auto inside = [view](const QWidget* widget) {
    return widget && (widget == view || view->isAncestorOf(widget));
  };
  QObject::connect(qApp, &QApplication::focusChanged, view,
                   [view, inside](QWidget* old, QWidget* now) {
                     if (!inside(now) || inside(old) || !QAccessible::isActive()) return;
                     // After Qt's own event for the view, which follows this signal.
                     QTimer::singleShot(0, view, [view, inside] {
                       if (!inside(QApplication::focusWidget())) return;
                       QAccessibleInterface* frame = QAccessible::queryAccessibleInterface(view);
                       // The view itself without a tree, the document while nothing in it
                       // has focus or the page is still moving it: nothing to name then.
                       QAccessibleInterface* focused = frame ? frame->focusChild() : nullptr;
                       if (!focused || focused == frame || focused == frame->child(0)) return;
                       QAccessibleEvent event(focused, QAccessible::Focus);
                       QAccessible::updateAccessibility(&event);
                     });
                   });
}

Announcer::~Announcer() {
  for (const auto& holder : shown_) delete holder.data();
}

void Announcer::announce(const QString& text) {
  if (text.trimmed().isEmpty() || !window_ || !QAccessible::isActive()) return;
  // A new object each time: a screen reader may keep the name of one it has seen.
  auto* holder = new QObject(window_);
  auto* accessible = new AnnouncementAccessible(holder, window_, text.left(1000));
  QAccessible::registerAccessibleInterface(accessible);
  QAccessibleEvent shown(accessible, QAccessible::ObjectShow);
  QAccessible::updateAccessibility(&shown);
  shown_.emplace_back(holder);
  while (shown_.size() > kept_announcements) {
    delete shown_.front().data();
    shown_.pop_front();
  }
}

}  // namespace tavelo::shell
