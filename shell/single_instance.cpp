#include "single_instance.h"

#include <unistd.h>

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QPointer>

#include "instance_socket.h"

namespace tavelo::shell {

namespace {
constexpr qint64 max_message = 1 << 20;
constexpr int connect_timeout_ms = 1000;
}  // namespace

Result<SingleInstance::Outcome> SingleInstance::acquire(const std::vector<std::string>& args,
                                                        const std::string& cwd, Handler handler) {
  auto socket_path = platform::instance_socket_path();
  if (!socket_path) return socket_path.failure();
  const QString path = QString::fromStdString(socket_path->string());
  {
    QLocalSocket socket;
    socket.connectToServer(path);
    if (socket.waitForConnected(connect_timeout_ms)) {
      QJsonArray list;
      for (const auto& arg : args) list.append(QString::fromStdString(arg));
      QJsonObject message{{"args", list}, {"cwd", QString::fromStdString(cwd)}};
      socket.write(QJsonDocument(message).toJson(QJsonDocument::Compact));
      socket.waitForBytesWritten(connect_timeout_ms);
      socket.disconnectFromServer();
      if (socket.state() != QLocalSocket::UnconnectedState) {
        socket.waitForDisconnected(connect_timeout_ms);
      }
      return Outcome::handed_over;
    }
  }
  // Nobody answers: a socket file left by a process that died is removed first.
  QLocalServer::removeServer(path);
  handler_ = std::move(handler);
  server_.setSocketOptions(QLocalServer::UserAccessOption);
  connect(&server_, &QLocalServer::newConnection, this, &SingleInstance::accept);
  if (!server_.listen(path)) {
    return fail("the single-instance socket cannot listen at " + socket_path->string() + ": " +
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
