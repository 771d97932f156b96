#include "sway_ipc.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <cstring>

#include "wayland_activation.h"

namespace tavelo::shell {

namespace {

constexpr char kMagic[] = "i3-ipc";
constexpr qsizetype kMagicBytes = sizeof kMagic - 1;
constexpr qsizetype kHeaderBytes = kMagicBytes + 8;
constexpr quint32 kRunCommand = 0;
// sway answers at once; a stalled one must not hold the menu up for long.
constexpr int kAnswerMs = 300;
// sway's answers to one command are small; a longer one is not sway's.
constexpr quint32 kMaxAnswerBytes = 1 << 16;

QString socket_path() { return QString::fromLocal8Bit(qgetenv("SWAYSOCK")); }

bool read_exactly(QLocalSocket& socket, QByteArray& into, qsizetype bytes) {
  while (into.size() < bytes) {
    if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(kAnswerMs)) return false;
    into += socket.read(bytes - into.size());
  }
  return true;
}

}  // namespace

bool in_sway_session() { return on_wayland() && !socket_path().isEmpty(); }

bool run_sway_command(const QString& command) {
  if (!in_sway_session()) return false;
  QLocalSocket socket;
  socket.connectToServer(socket_path());
  if (!socket.waitForConnected(kAnswerMs)) return false;
  const QByteArray payload = command.toUtf8();
  QByteArray message(kMagic, kMagicBytes);
  // Length and type in the machine's own byte order, as sway reads them.
  const quint32 header[2] = {static_cast<quint32>(payload.size()), kRunCommand};
  message.append(reinterpret_cast<const char*>(header), sizeof header);
  message += payload;
  socket.write(message);
  if (!socket.waitForBytesWritten(kAnswerMs)) return false;
  QByteArray head;
  if (!read_exactly(socket, head, kHeaderBytes) || !head.startsWith(kMagic)) return false;
  quint32 length = 0;
  std::memcpy(&length, head.constData() + kMagicBytes, sizeof length);
  if (length > kMaxAnswerBytes) return false;
  QByteArray body;
  if (!read_exactly(socket, body, length)) return false;
  // One result per command: [{"success": true}] or [{"success": false, "error": ...}].
  const QJsonArray results = QJsonDocument::fromJson(body).array();
  return !results.isEmpty() && results.first().toObject().value(QStringLiteral("success")).toBool();
}

}  // namespace tavelo::shell
