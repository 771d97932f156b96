#pragma once

#include <QFuture>
#include <QObject>
#include <QPromise>
#include <QString>
#include <functional>
#include <memory>

namespace tavelo::shell {

// The native end of the page bridge, published over QWebChannel as "tavelo_bridge". The page
// sends {command, args-as-JSON-text}; the call's own response carries the reply as the JSON
// text [ok, body], body being the result or the error string. One message each way per call:
// every message between the page and the shell wakes several threads of both processes.
class PageBridge final : public QObject {
  Q_OBJECT
 public:
  // Settles the page's call with the JSON text of the result (ok) or of the error string; main
  // thread, at most once.
  using Answer = std::function<void(bool ok, const std::string& body)>;
  // Main thread. `handle` is called for every call the page makes.
  using Handler = std::function<void(const QString& command, const QString& args, Answer answer)>;
  // Called with the document's `lang` whenever the page sets it.
  using LanguageHandler = std::function<void(const QString& lang)>;
  // Called with each text the page asks screen readers to speak.
  using AnnouncementHandler = std::function<void(const QString& text)>;
  PageBridge(Handler handle, LanguageHandler language, AnnouncementHandler announce,
             QObject* parent)
      : QObject(parent),
        handle_(std::move(handle)),
        language_(std::move(language)),
        announce_(std::move(announce)) {}

  // Called by the page through the web channel, on the main thread; the channel answers the
  // call once the future has its result.
  Q_INVOKABLE QFuture<QString> invoke(const QString& command, const QString& args) {
    auto promise = std::make_shared<QPromise<QString>>();
    promise->start();
    QFuture<QString> future = promise->future();
    handle_(command, args, [promise](bool ok, const std::string& body) {
      promise->addResult(QString::fromStdString((ok ? "[true," : "[false,") + body + "]"));
      promise->finish();
    });
    return future;
  }
  Q_INVOKABLE void interface_language(const QString& lang) {
    if (language_) language_(lang);
  }
  Q_INVOKABLE void announce(const QString& text) {
    if (announce_) announce_(text);
  }

 Q_SIGNALS:
  void event(const QString& name, const QString& payload);

 private:
  Handler handle_;
  LanguageHandler language_;
  AnnouncementHandler announce_;
};

}  // namespace tavelo::shell
