#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common/result.h"

namespace tavelo::shell {

// Set in the environment of the process a restart starts.
inline constexpr const char* restart_marker = "TAVELO_RESTARTED";

struct SingleInstanceOptions {
  // Beside the web engine profile: one running instance per profile, whatever runtime
  // directory a launch was given.
  std::filesystem::path lock;
  // How long a launch waits for the lock's holder to take its arguments, and a restarted
  // process for the process before it to end.
  std::chrono::milliseconds answer_bound = std::chrono::seconds(10);
  std::chrono::milliseconds restart_bound = std::chrono::seconds(20);
  // The launcher's xdg-activation token (Wayland), handed to the running instance with the
  // arguments: only with it may that instance take the focus.
  std::string activation_token;
  // Started by the program's own restart: the launch waits for the process before it to end
  // (and so let go of the web engine's profile) instead of handing over to it.
  bool restarted = false;
};

// One running instance per profile. The lock's holder is the running instance: it listens on
// a local socket in a directory only this user can enter, hears only this user's processes,
// and writes the socket's path into the lock file for later launches. A launch counts as
// handed over only once the running instance has said it took it; one that has begun to quit
// takes none.
class SingleInstance final : public QObject {
  Q_OBJECT
 public:
  // Main thread: the arguments, working directory and activation token (empty when its
  // launcher gave none) of a later launch.
  using Handler = std::function<void(std::vector<std::string> args, std::string cwd,
                                     std::string activation_token)>;

  enum class Outcome { primary, handed_over };

  SingleInstance(SingleInstanceOptions options, QObject* parent)
      : QObject(parent), options_(std::move(options)) {}

  // Main thread, before any window exists. Hands `args` and `cwd` to a running instance
  // (handed_over), or becomes the running instance and starts listening (primary). Fails when
  // the lock cannot be opened, the socket's directory is not private, the socket cannot
  // listen, or the running instance neither takes the launch nor ends in time: the program
  // cannot then be the only instance.
  [[nodiscard]] Result<Outcome> acquire(const std::vector<std::string>& args,
                                        const std::string& cwd, Handler handler);

  // Main thread: takes no more launches; later ones wait for this process to end. Done when
  // the event loop ends, and by the shell before it quits or restarts.
  void close();

 private:
  [[nodiscard]] Result<Outcome> become_primary(const std::filesystem::path& socket_path);
  void accept();

  SingleInstanceOptions options_;
  int lock_ = -1;
  bool closed_ = false;
  QLocalServer server_;
  Handler handler_;
};

}  // namespace tavelo::shell
