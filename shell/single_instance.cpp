#include "single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QPointer>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

#include "instance_socket.h"

namespace tavelo::shell {

namespace {
constexpr qint64 max_message = 1 << 20;
constexpr int connect_timeout_ms = 1000;
// How long a launch waits for the lock's holder to listen, and a restarted process for the
// process before it to end.
constexpr auto answer_bound = std::chrono::seconds(10);
constexpr auto restart_bound = std::chrono::seconds(20);
constexpr auto retry_pause = std::chrono::milliseconds(20);

// The lock's descriptor stays open until the process ends, after the web engine has let go of
// the profile; it is closed on exec, so a process started from here does not hold it.
int open_lock(const std::filesystem::path& path) {
  return ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
}

bool try_lock(int fd) { return ::flock(fd, LOCK_EX | LOCK_NB) == 0; }

bool hand_over(const QString& path, const std::vector<std::string>& args, const std::string& cwd) {
  QLocalSocket socket;
  socket.connectToServer(path);
  if (!socket.waitForConnected(connect_timeout_ms)) return false;
  QJsonArray list;
  for (const auto& arg : args) list.append(QString::fromStdString(arg));
  QJsonObject message{{"args", list}, {"cwd", QString::fromStdString(cwd)}};
  socket.write(QJsonDocument(message).toJson(QJsonDocument::Compact));
  socket.waitForBytesWritten(connect_timeout_ms);
  socket.disconnectFromServer();
  if (socket.state() != QLocalSocket::UnconnectedState) {
    socket.waitForDisconnected(connect_timeout_ms);
  }
  return true;
}

}  // namespace

Result<SingleInstance::Outcome> SingleInstance::acquire(const std::vector<std::string>& args,
                                                        const std::string& cwd, Handler handler) {
  auto socket_path = platform::instance_socket_path();
  if (!socket_path) return socket_path.failure();
  const auto lock_path = socket_path->parent_path() / "instance.lock";
  const int lock = open_lock(lock_path);
  if (lock < 0) {
    return fail("the single-instance lock cannot be opened at " + lock_path.string() + ": " +
                std::strerror(errno));
  }
  handler_ = std::move(handler);
  const QString path = QString::fromStdString(socket_path->string());
  using Clock = std::chrono::steady_clock;

  // A restarted process takes over from the one before it once that one has ended.
  if (const char* restarted = std::getenv(restart_marker); restarted) {
    ::unsetenv(restart_marker);
    for (const auto until = Clock::now() + restart_bound; Clock::now() < until;) {
      if (try_lock(lock)) return listen(socket_path->string());
      std::this_thread::sleep_for(retry_pause);
    }
  }
  // The lock's holder is the running instance, or about to listen as it: it gets the
  // arguments. Should it end first, the lock comes free and this launch becomes the instance.
  for (const auto until = Clock::now() + answer_bound; Clock::now() < until;) {
    if (try_lock(lock)) return listen(socket_path->string());
    if (hand_over(path, args, cwd)) {
      ::close(lock);
      return Outcome::handed_over;
    }
    std::this_thread::sleep_for(retry_pause);
  }
  ::close(lock);
  return fail("the running instance does not answer at " + socket_path->string());
}

Result<SingleInstance::Outcome> SingleInstance::listen(const std::string& socket_path) {
  // Only the lock's holder gets here: a socket file left by a process that died goes first.
  const QString path = QString::fromStdString(socket_path);
  QLocalServer::removeServer(path);
  server_.setSocketOptions(QLocalServer::UserAccessOption);
  connect(&server_, &QLocalServer::newConnection, this, &SingleInstance::accept);
  if (!server_.listen(path)) {
    return fail("the single-instance socket cannot listen at " + socket_path + ": " +
                server_.errorString().toStdString());
  }
  return Outcome::primary;
}

void SingleInstance::accept() {
  while (QLocalSocket* socket = server_.nextPendingConnection()) {
    socket->setParent(this);
    // The directory keeps other users out; the peer check holds even if it did not.
    if (platform::peer_uid(static_cast<int>(socket->socketDescriptor())) != ::getuid()) {
      socket->abort();
      socket->deleteLater();
      continue;
    }
    auto buffer = std::make_shared<QByteArray>();
    connect(socket, &QLocalSocket::readyRead, socket, [socket, buffer] {
      buffer->append(socket->readAll());
      if (buffer->size() > max_message) socket->abort();
    });
    connect(socket, &QLocalSocket::disconnected, this, [this, socket, buffer] {
      buffer->append(socket->readAll());
      socket->deleteLater();
      if (buffer->size() > max_message) return;
      const QJsonObject message = QJsonDocument::fromJson(*buffer).object();
      std::vector<std::string> args;
      for (const auto& arg : message.value("args").toArray()) {
        args.push_back(arg.toString().toStdString());
      }
      if (handler_) handler_(std::move(args), message.value("cwd").toString().toStdString());
    });
  }
}

}  // namespace tavelo::shell
