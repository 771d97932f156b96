#include "single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <thread>

#include "activation_token.h"
#include "instance_socket.h"

namespace tavelo::shell {

namespace {
using Clock = std::chrono::steady_clock;

constexpr qint64 max_message = 1 << 20;
constexpr int connect_timeout_ms = 1000;
constexpr auto retry_pause = std::chrono::milliseconds(20);
// A launch's message ends with a line feed (compact JSON has none inside); the running
// instance answers this once it has taken the launch.
constexpr char taken[] = "taken\n";
constexpr qint64 taken_size = sizeof taken - 1;
constexpr std::size_t max_published = 4096;

// The lock's descriptor stays open until the process ends, after the web engine has let go of
// the profile; it is closed on exec, so a process started from here does not hold it.
Result<int> open_lock(const std::filesystem::path& path) {
  std::error_code ec;
  const auto folder = path.parent_path();
  if (!std::filesystem::create_directories(folder, ec) && ec) {
    // The folder named is the first one missing, below the deepest that exists.
    auto missing = folder;
    std::error_code ignored;
    for (auto up = folder.parent_path(); up != missing && !std::filesystem::exists(up, ignored);
         up = up.parent_path()) {
      missing = up;
    }
    return fail("the data folder " + missing.string() + " cannot be created: " + ec.message());
  }
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    return fail("the single-instance lock cannot be opened at " + path.string() + ": " +
                std::strerror(errno));
  }
  return fd;
}

bool try_lock(int fd) { return ::flock(fd, LOCK_EX | LOCK_NB) == 0; }

// The holder's socket, as it wrote it into the lock file once listening; empty until then.
std::string published_socket(int fd) {
  char buffer[max_published];
  const ssize_t n = ::pread(fd, buffer, sizeof buffer, 0);
  if (n <= 0) return {};
  const std::string_view text(buffer, static_cast<std::size_t>(n));
  const auto end = text.find('\n');
  if (end == std::string_view::npos || end == 0 || text.front() != '/') return {};
  return std::string(text.substr(0, end));
}

void publish_socket(int fd, const std::filesystem::path& socket_path) {
  const std::string line = socket_path.string() + "\n";
  if (::ftruncate(fd, 0) != 0) return;
  (void)!::pwrite(fd, line.data(), line.size(), 0);
}

QByteArray launch_message(const std::vector<std::string>& args, const std::string& cwd,
                          const std::string& activation_token) {
  QJsonArray list;
  for (const auto& arg : args) list.append(QString::fromStdString(arg));
  QJsonObject message{{"args", list}, {"cwd", QString::fromStdString(cwd)}};
  if (!activation_token.empty()) {
    message.insert("activationToken", QString::fromStdString(activation_token));
  }
  return QJsonDocument(message).toJson(QJsonDocument::Compact) + '\n';
}

// True once the instance at `path` has said it took the launch. One that is gone, closes the
// connection unanswered (it was quitting) or says nothing by `until` has not.
bool hand_over(const std::string& path, const QByteArray& message, Clock::time_point until) {
  QLocalSocket socket;
  socket.connectToServer(QString::fromStdString(path));
  if (!socket.waitForConnected(connect_timeout_ms)) return false;
  // The path came from a file: only a process of this user hears the launch's arguments.
  if (platform::peer_uid(static_cast<int>(socket.socketDescriptor())) != ::getuid()) return false;
  socket.write(message);
  while (socket.bytesToWrite() > 0) {
    if (!socket.waitForBytesWritten(connect_timeout_ms)) return false;
  }
  QByteArray answer;
  while (answer.size() < taken_size) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
    if (socket.bytesAvailable() == 0) {
      if (left.count() <= 0 || !socket.waitForReadyRead(static_cast<int>(left.count()))) {
        return false;
      }
    }
    answer += socket.read(taken_size - answer.size());
  }
  return answer == taken;
}

}  // namespace

Result<SingleInstance::Outcome> SingleInstance::acquire(const std::vector<std::string>& args,
                                                        const std::string& cwd, Handler handler) {
  auto socket_path = platform::instance_socket_path(options_.lock);
  if (!socket_path) return socket_path.failure();
  auto lock = open_lock(options_.lock);
  if (!lock) return lock.failure();
  lock_ = *lock;
  handler_ = std::move(handler);

  // A restarted process takes over from the one before it once that one has ended. That one
  // stopped taking launches before it started this process, so should it take longer, the
  // wait goes on below, where only an instance that takes the launch counts.
  if (options_.restarted) {
    for (const auto until = Clock::now() + options_.restart_bound; Clock::now() < until;) {
      if (try_lock(lock_)) return become_primary(*socket_path);
      std::this_thread::sleep_for(retry_pause);
    }
  }
  // The lock's holder is the running instance, about to listen as it, or quitting: it gets the
  // arguments if it takes them. Should it end first, the lock comes free and this launch
  // becomes the instance.
  const QByteArray message = launch_message(args, cwd, options_.activation_token);
  for (const auto until = Clock::now() + options_.answer_bound; Clock::now() < until;) {
    if (try_lock(lock_)) return become_primary(*socket_path);
    const std::string running = published_socket(lock_);
    if (!running.empty() && hand_over(running, message, until)) {
      ::close(lock_);
      lock_ = -1;
      return Outcome::handed_over;
    }
    std::this_thread::sleep_for(retry_pause);
  }
  ::close(lock_);
  lock_ = -1;
  return fail("the running instance neither takes this launch nor ends (its lock is " +
              options_.lock.string() + ")");
}

Result<SingleInstance::Outcome> SingleInstance::become_primary(
    const std::filesystem::path& socket_path) {
  // Only the lock's holder gets here: a socket file left by a process that died goes first.
  const QString path = QString::fromStdString(socket_path.string());
  QLocalServer::removeServer(path);
  server_.setSocketOptions(QLocalServer::UserAccessOption);
  connect(&server_, &QLocalServer::newConnection, this, &SingleInstance::accept);
  if (!server_.listen(path)) {
    return fail("the single-instance socket cannot listen at " + socket_path.string() + ": " +
                server_.errorString().toStdString());
  }
  publish_socket(lock_, socket_path);
  if (auto* app = QCoreApplication::instance()) {
    connect(app, &QCoreApplication::aboutToQuit, this, &SingleInstance::close);
  }
  return Outcome::primary;
}

void SingleInstance::close() {
  if (closed_) return;
  closed_ = true;
  // The socket file goes with the server, so later launches find nobody to hand over to and
  // wait for the lock; a launch already connected is dropped unanswered and tries again.
  server_.close();
  for (auto* socket : findChildren<QLocalSocket*>()) socket->abort();
}

void SingleInstance::accept() {
  while (QLocalSocket* socket = server_.nextPendingConnection()) {
    socket->setParent(this);
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    // The directory keeps other users out; the peer check holds even if it did not.
    if (closed_ || platform::peer_uid(static_cast<int>(socket->socketDescriptor())) != ::getuid()) {
      socket->abort();
      continue;
    }
    auto buffer = std::make_shared<QByteArray>();
    connect(socket, &QLocalSocket::readyRead, this, [this, socket, buffer] {
      if (closed_) return;
      buffer->append(socket->readAll());
      const qsizetype end = buffer->indexOf('\n');
      if (end < 0 || end > max_message) {
        if (buffer->size() > max_message) socket->abort();
        return;
      }
      const QJsonObject message = QJsonDocument::fromJson(buffer->left(end)).object();
      buffer->clear();
      std::vector<std::string> args;
      for (const auto& arg : message.value("args").toArray()) {
        args.push_back(arg.toString().toStdString());
      }
      // A token no compositor would issue is dropped; the launch itself is taken.
      std::string token = message.value("activationToken").toString().toStdString();
      if (!platform::usable_activation_token(token)) token.clear();
      if (handler_) {
        handler_(std::move(args), message.value("cwd").toString().toStdString(), std::move(token));
      }
      socket->write(taken, taken_size);
      socket->flush();
      socket->disconnectFromServer();
    });
  }
}

}  // namespace tavelo::shell
