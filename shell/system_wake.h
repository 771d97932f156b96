#pragma once

#include <QObject>
#include <functional>
#include <string>

namespace tavelo::shell {

// Hears the system wake from a sleep (logind's PrepareForSleep(false) on the system bus) and
// the network change (Qt's network information): connections opened before may have died
// without a word. Main thread only. Without a system bus or a network backend it hears less
// and the page's own checks remain.
class SystemWake : public QObject {
  Q_OBJECT

 public:
  // `woke` gets "resumed" or "network".
  SystemWake(std::function<void(const std::string& cause)> woke, QObject* parent);

 private Q_SLOTS:
  void on_prepare_for_sleep(bool sleeping);

 private:
  std::function<void(const std::string&)> woke_;
};

}  // namespace tavelo::shell
