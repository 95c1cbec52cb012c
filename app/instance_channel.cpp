/*
 * The first copy runs a local-socket server under the instance name. Each connection whose data
 * contains "raise" runs the callback, and the socket is then closed and deleted. The static sender
 * connects, writes the request and waits briefly for the hang-up.
 */
#include "app/instance_channel.h"

#include <QLocalServer>
#include <QLocalSocket>

namespace trevik {
namespace {
constexpr char kRaiseRequest[] = "raise\n";
}

InstanceChannel::InstanceChannel(const QString& name, std::function<void()> onRaise, QObject* parent)
    : QObject(parent), server_(new QLocalServer(this)), onRaise_(std::move(onRaise)) {
  // Only the copy holding the instance lock gets here, so a socket left by
  // a copy that crashed can go.
  QLocalServer::removeServer(name);
  server_->listen(name);
  connect(server_, &QLocalServer::newConnection, this, [this] {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
      connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
        // Only the first chunk a connection delivers is looked at, because the socket is told to
        // disconnect right after reading it.
        if (socket->readAll().contains("raise")) onRaise_();
        socket->disconnectFromServer();
      });
      connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    }
  });
}

bool InstanceChannel::AskFirstCopyToRaise(const QString& name) {
  QLocalSocket socket;
  socket.connectToServer(name);
  if (!socket.waitForConnected(2000)) return false;
  socket.write(kRaiseRequest);
  bool sent = socket.waitForBytesWritten(2000);
  // Waiting for the disconnect gives the first copy time to read before this socket goes away; the
  // result rests only on the write.
  socket.waitForDisconnected(1000);
  return sent;
}

}  // namespace trevik
