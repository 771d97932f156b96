#include "page_notifications.h"

#include <QWebEngineNotification>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <algorithm>
#include <boost/asio/post.hpp>

#include "qt_window.h"

namespace tavelo::shell {

namespace {
// Pages that never close their notifications would otherwise grow the table for ever.
constexpr std::size_t kMaxShown = 64;
constexpr const char* kIdKey = "pageNotification";
}  // namespace

PageNotifications::PageNotifications(QWebEngineProfile* profile, QWebEnginePage* page, QUrl origin,
                                     Options options)
    : QObject(page),
      main_queue_(std::make_shared<MainThreadQueue>(this)),
      page_(page),
      origin_(std::move(origin)),
      options_(std::move(options)),
      calls_(boost::asio::make_strand(options_.blocking)) {
  push::NotifierCallbacks callbacks;
  // Both arrive on the notifier's thread.
  callbacks.on_click = [queue = main_queue_, this](const Json& user_info) {
    const auto id = user_info.find(kIdKey);
    if (id == user_info.end() || !id->is_string()) return;
    queue->post([this, id = id->get<std::string>()] { clicked(id); });
  };
  callbacks.on_dismiss = [queue = main_queue_, this](const std::string& id) {
    queue->post([this, id] { dismissed(id); });
  };
  notifier_ = options_.make_notifier(std::move(callbacks));
  // The profile may outlive this presenter.
  profile->setNotificationPresenter([self = QPointer<PageNotifications>(this)](
                                        std::unique_ptr<QWebEngineNotification> notification) {
    if (self) self->present(std::move(notification));
  });
  // A page loaded afresh may notify at once: its permission is there before it asks.
  connect(page, &QWebEnginePage::loadFinished, this, [this] { refresh_permission(); });
}

PageNotifications::~PageNotifications() { main_queue_->close(); }

void PageNotifications::apply_permission(const std::string& state) {
  if (!page_ || (state != "granted" && state != "denied")) return;
  page_->setFeaturePermission(origin_, QWebEnginePage::Notifications,
                              state == "granted" ? QWebEnginePage::PermissionGrantedByUser
                                                 : QWebEnginePage::PermissionDeniedByUser);
}

void PageNotifications::refresh_permission() {
  options_.read_permission([self = QPointer<PageNotifications>(this)](auto state) {
    if (self && state) self->apply_permission(*state);
  });
}

void PageNotifications::answer_request() {
  options_.read_permission([self = QPointer<PageNotifications>(this)](auto state) {
    // Unreadable is no answer: the page is told no rather than left waiting.
    if (self) self->apply_permission(state.value_or("denied"));
  });
}

void PageNotifications::on_notifier(std::function<void(push::Notifier&)> job) {
  // In order, so a withdrawal never overtakes the post it withdraws.
  boost::asio::post(calls_, [notifier = notifier_, job = std::move(job)] {
    try {
      job(*notifier);
    } catch (...) {
      // A notification that cannot be shown costs the page nothing.
    }
  });
}

std::vector<PageNotifications::Entry>::iterator PageNotifications::find(const std::string& id) {
  return std::find_if(shown_.begin(), shown_.end(),
                      [&](const Entry& entry) { return entry.id == id; });
}

void PageNotifications::present(std::unique_ptr<QWebEngineNotification> notification) {
  if (!notification || !AppPage::is_app_origin(notification->origin())) return;
  // A tag names one notification of the page: a later one with the same tag replaces it.
  const std::string id = notification->tag().isEmpty()
                             ? "page#" + std::to_string(++next_)
                             : "page:" + notification->tag().toStdString();
  if (auto old = find(id); old != shown_.end()) {
    if (old->notification) old->notification->deleteLater();
    shown_.erase(old);
  }
  QWebEngineNotification* shown = notification.release();
  shown->setParent(this);
  connect(shown, &QWebEngineNotification::closed, this, [this, shown, id] {
    if (auto it = find(id); it == shown_.end() || it->notification != shown) return;
    forget(id);
    on_notifier([id](push::Notifier& notifier) { notifier.withdraw(id); });
  });
  shown_.push_back({id, shown});
  // One pushed out is taken off the desktop too: its click could no longer reach the page.
  while (shown_.size() > kMaxShown) {
    const std::string oldest = shown_.front().id;
    forget(oldest);
    on_notifier([oldest](push::Notifier& notifier) { notifier.withdraw(oldest); });
  }
  push::NotificationRequest request{id, shown->title().toStdString(),
                                    shown->message().toStdString(), Json{{kIdKey, id}}};
  on_notifier(
      [request = std::move(request)](push::Notifier& notifier) { (void)notifier.post(request); });
  shown->show();
}

void PageNotifications::clicked(const std::string& id) {
  if (options_.bring_forward) options_.bring_forward();
  if (auto it = find(id); it != shown_.end() && it->notification) it->notification->click();
}

void PageNotifications::dismissed(const std::string& id) {
  auto it = find(id);
  if (it == shown_.end()) return;
  QPointer<QWebEngineNotification> notification = it->notification;
  forget(id);
  if (notification) notification->close();
}

void PageNotifications::forget(const std::string& id) {
  auto it = find(id);
  if (it == shown_.end()) return;
  if (it->notification) it->notification->deleteLater();
  shown_.erase(it);
}

}  // namespace tavelo::shell
