#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>
#include <functional>
#include <string>
#include <vector>

#include "common/result.h"

namespace tavelo::shell {

// Set in the environment of the process a restart starts: it waits for the one before it to
// end (and so let go of the web engine's profile) instead of handing over to it.
inline constexpr const char* restart_marker = "TAVELO_RESTARTED";

// One running instance per user, over a local socket in a directory only this user can enter;
// only connections from this user's processes are heard. The name is taken with a lock on a
// file beside the socket, held for the life of the process: of launches at the same moment
// exactly one becomes the running instance.
class SingleInstance final : public QObject {
  Q_OBJECT
 public:
  // Main thread: the arguments and working directory of a later launch.
  using Handler = std::function<void(std::vector<std::string> args, std::string cwd)>;

  enum class Outcome { primary, handed_over };

  explicit SingleInstance(QObject* parent) : QObject(parent) {}

  // Main thread, before any window exists. Hands `args` and `cwd` to a running instance
  // (handed_over), or becomes the running instance and starts listening (primary). Fails when
  // the socket's directory is not private, the socket cannot listen, or the running instance
  // never answers: the program cannot then be the only instance.
  [[nodiscard]] Result<Outcome> acquire(const std::vector<std::string>& args,
                                        const std::string& cwd, Handler handler);

 private:
  [[nodiscard]] Result<Outcome> listen(const std::string& socket_path);
  void accept();

  QLocalServer server_;
  Handler handler_;
};

}  // namespace tavelo::shell
