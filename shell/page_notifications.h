#pragma once

#include <QObject>
#include <QPointer>
#include <QUrl>
#include <boost/asio/strand.hpp>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "async/net.h"
#include "main_thread_queue.h"
#include "push/notifier.h"

class QWebEngineNotification;
class QWebEnginePage;
class QWebEngineProfile;

namespace tavelo::shell {

// The page's web notifications on the desktop's notification service, through a notifier of
// their own: each is posted with the product's name and icon, a click brings the window forward
// and reaches the page's `onclick`, the user's dismissal its `onclose`, and one the page closes
// is withdrawn. The page may notify while the system reports a notification service. Main
// thread, except where a method says otherwise.
class PageNotifications final : public QObject {
  Q_OBJECT
 public:
  using MakeNotifier = std::function<std::shared_ptr<push::Notifier>(push::NotifierCallbacks)>;
  // Reads the system's permission ("granted", "denied"; nullopt when unreadable) and answers
  // on the main thread.
  using ReadPermission = std::function<void(std::function<void(std::optional<std::string>)>)>;

  struct Options {
    MakeNotifier make_notifier;
    async::Executor blocking;  // where the notifier's calls run, one after another
    ReadPermission read_permission;
    std::function<void()> bring_forward;
  };

  // Becomes the profile's notification presenter.
  PageNotifications(QWebEngineProfile* profile, QWebEnginePage* page, QUrl origin, Options options);
  ~PageNotifications() override;

  // The page's permission from the system's state as the program read it.
  void apply_permission(const std::string& state);
  // Reads the system's state and applies it.
  void refresh_permission();
  // The page asked for the permission (`Notification.requestPermission`).
  void answer_request();

 private:
  struct Entry {
    std::string id;
    QPointer<QWebEngineNotification> notification;
  };

  void present(std::unique_ptr<QWebEngineNotification> notification);
  void clicked(const std::string& id);
  void dismissed(const std::string& id);
  void forget(const std::string& id);
  void on_notifier(std::function<void(push::Notifier&)> job);
  std::vector<Entry>::iterator find(const std::string& id);

  std::shared_ptr<MainThreadQueue> main_queue_;
  QPointer<QWebEnginePage> page_;
  QUrl origin_;
  Options options_;
  std::shared_ptr<push::Notifier> notifier_;
  boost::asio::strand<async::Executor> calls_;
  std::vector<Entry> shown_;  // oldest first
  unsigned long long next_ = 0;
};

}  // namespace tavelo::shell
