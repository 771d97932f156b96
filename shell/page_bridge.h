#pragma once

#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QPromise>
#include <QSet>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tavelo::shell {

// The native end of the page bridge, published over QWebChannel as "tavelo_bridge". The page
// sends {command, args-as-JSON-text}; the call's own response carries the reply as the JSON
// text [ok, body], body being the result or the error string. One message each way per call:
// every message between the page and the shell wakes several threads of both processes.
// The channel numbers a document's calls from 0 and answers by that number into whatever
// document is loaded then: each call names its document, and an answer goes out only while
// that document is the one loaded, never into the next one (after a reload, say).
// Once the service has answered, the reply is [ok, body, service time]: what the service's
// answers say the time is now, in milliseconds since the epoch.
class PageBridge final : public QObject {
  Q_OBJECT
 public:
  // Settles the page's call with the JSON text of the result (ok) or of the error string, and
  // the service's time when known; main thread, at most once.
  using Answer = std::function<void(bool ok, const std::string& body,
                                    std::optional<std::int64_t> service_time_ms)>;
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
  // call once the future has its result. `document` is the calling document's own random name.
  Q_INVOKABLE QFuture<QString> invoke(const QString& command, const QString& args,
                                      const QString& document) {
    heard_from(document);
    auto promise = std::make_shared<QPromise<QString>>();
    promise->start();
    QFuture<QString> future = promise->future();
    handle_(command, args,
            [promise, document, self = QPointer<PageBridge>(this)](
                bool ok, const std::string& body, std::optional<std::int64_t> service_time_ms) {
              if (!self) return;
              if (!self->is_loaded(document)) {
                // The channel answers even a cancelled or abandoned future: this one is kept
                // unfinished, so nothing reaches the document loaded now.
                self->unanswered_.push_back(promise);
                return;
              }
              std::string reply = (ok ? "[true," : "[false,") + body;
              if (service_time_ms) reply += "," + std::to_string(*service_time_ms);
              promise->addResult(QString::fromStdString(reply + "]"));
              promise->finish();
            });
    return future;
  }
  // Main thread: the main frame goes on to another document. Until that one calls, no answer
  // goes out: the document that asked may be gone by the time it would arrive.
  void document_leaving() { leaving_ = true; }

  Q_INVOKABLE void interface_language(const QString& lang) {
    if (language_) language_(lang);
  }
  Q_INVOKABLE void announce(const QString& text) {
    if (announce_) announce_(text);
  }

 Q_SIGNALS:
  void event(const QString& name, const QString& payload);

 private:
  void heard_from(const QString& document) {
    if (document == document_ || retired_.contains(document)) return;
    // A name not heard before is a new document: the one before it never comes back.
    if (!document_.isEmpty()) retired_.insert(document_);
    document_ = document;
    leaving_ = false;
  }
  [[nodiscard]] bool is_loaded(const QString& document) const {
    return !leaving_ && document == document_;
  }

  Handler handle_;
  LanguageHandler language_;
  QString document_;       // the loaded document, as far as its calls tell
  QSet<QString> retired_;  // documents that were loaded before it
  std::vector<std::shared_ptr<QPromise<QString>>> unanswered_;  // calls of documents gone
  bool leaving_ = false;
  AnnouncementHandler announce_;
};

}  // namespace tavelo::shell
