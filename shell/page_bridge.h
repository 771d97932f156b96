#pragma once

#include <QObject>
#include <QString>
#include <functional>

namespace tavelo::shell {

// The native end of the page bridge, published over QWebChannel as "tavelo_bridge". The page
// sends {id, command, args-as-JSON-text}; the reply {id, ok, body} is always emitted on the
// main thread, body being the JSON text of the result or of the error string.
class PageBridge final : public QObject {
  Q_OBJECT
 public:
  // Main thread. `handle` is called for every call the page makes.
  using Handler =
      std::function<void(const QString& id, const QString& command, const QString& args)>;
  // Called with the document's `lang` whenever the page sets it.
  using LanguageHandler = std::function<void(const QString& lang)>;
  PageBridge(Handler handle, LanguageHandler language, QObject* parent)
      : QObject(parent), handle_(std::move(handle)), language_(std::move(language)) {}

  // Called by the page through the web channel, on the main thread.
  Q_INVOKABLE void invoke(const QString& id, const QString& command, const QString& args) {
    handle_(id, command, args);
  }
  Q_INVOKABLE void interface_language(const QString& lang) {
    if (language_) language_(lang);
  }

 Q_SIGNALS:
  void reply(const QString& id, bool ok, const QString& body);
  void event(const QString& name, const QString& payload);

 private:
  Handler handle_;
  LanguageHandler language_;
};

}  // namespace tavelo::shell
