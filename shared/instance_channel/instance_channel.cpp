#include "shared/instance_channel/instance_channel.h"

#include <QLocalServer>
#include <QLocalSocket>

#include "shared/instance/single_instance.h"
#include "shared/platform/clock.h"

namespace trevik {
namespace {

constexpr uint64_t kListenWaitMs = 5000;
constexpr uint32_t kListenRetryMs = 20;
constexpr uint32_t kAnswerRetryMs = 20;

QString SocketPath(const QString& name) { return QString::fromStdString(InstanceSocketPath(name.toStdString())); }

// The first copy answers by closing the connection once it has read the
// request. A copy that cannot read (stopped, or hung) has its connection
// accepted by the system all the same, so only the close tells.
bool Answered(QLocalSocket& socket) {
  const uint64_t deadline = NowMs() + kInstanceAnswerWaitMs;
  for (;;) {
    if (socket.state() == QLocalSocket::UnconnectedState || socket.waitForDisconnected(0)) return true;
    if (NowMs() >= deadline) return false;
    SleepMs(kAnswerRetryMs);
  }
}

}  // namespace

InstanceChannel::InstanceChannel(const QString& name, std::function<void(const QByteArray&)> onRequest,
                                 QObject* parent)
    : QObject(parent), server_(new QLocalServer(this)), onRequest_(std::move(onRequest)) {
  // Only the copy holding the instance lock gets here, so a socket left by
  // a copy that crashed can go.
  const QString path = SocketPath(name);
  QLocalServer::removeServer(path);
  server_->listen(path);
  connect(server_, &QLocalServer::newConnection, this, [this] {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
      connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
        const QByteArray request = socket->readAll().trimmed();
        socket->disconnectFromServer();  // the answer the later copy waits for
        onRequest_(request);
      });
      connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    }
  });
}

InstanceChannel::InstanceChannel(const QString& name, std::function<void()> onRaise, QObject* parent)
    : InstanceChannel(
          name, [onRaise = std::move(onRaise)](const QByteArray& request) {
            if (request == "raise") onRaise();
          },
          parent) {}

bool InstanceChannel::Send(const QString& name, const QByteArray& request) {
  const QString path = SocketPath(name);
  const uint64_t deadline = NowMs() + kListenWaitMs;
  for (;;) {
    QLocalSocket socket;
    socket.connectToServer(path);
    if (socket.waitForConnected(2000)) {
      socket.write(request + '\n');
      return socket.waitForBytesWritten(2000) && Answered(socket);
    }
    // The first copy holds the instance lock from its first moments but
    // listens only once it is set up: a copy started a moment ago is waited
    // for, a while.
    const bool notListening = socket.error() == QLocalSocket::ServerNotFoundError ||
                              socket.error() == QLocalSocket::ConnectionRefusedError;
    if (!notListening || NowMs() >= deadline) return false;
    SleepMs(kListenRetryMs);
  }
}

}  // namespace trevik
