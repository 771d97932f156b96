#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <functional>

namespace tavelo::shell {

// SIGTERM, SIGINT and SIGHUP end the program the way the tray's quit does, so the web engine
// writes out the page's storage before the process goes: a session logout or a plain `kill`
// then loses nothing the page had just written. Further signals while that quit is under way
// change nothing; a quit that takes longer than ten seconds is ended by an alarm. SIGHUP and
// SIGINT ignored at start (nohup) stay ignored.
class TerminationSignals final : public QObject {
  Q_OBJECT
 public:
  // Main thread, once, after the application object exists.
  TerminationSignals(std::function<void()> on_signal, QObject* parent);
  ~TerminationSignals() override;

 private:
  std::function<void()> on_signal_;
  QSocketNotifier* notifier_ = nullptr;
  unsigned handled_ = 0;  // bit i: the i-th signal was given our handler
};

}  // namespace tavelo::shell
