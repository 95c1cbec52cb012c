#pragma once
// The single-instance handshake: the first copy listens on a local socket
// named after the instance name; a second copy connects and asks it to
// come to the front, then ends.
#include <QObject>
#include <QString>
#include <functional>

class QLocalServer;

namespace trevik {

class InstanceChannel : public QObject {
  Q_OBJECT
 public:
  // Listens as the first copy; `onRaise` runs for every request.
  InstanceChannel(const QString& name, std::function<void()> onRaise, QObject* parent = nullptr);

  // Asks the first copy to come to the front; true when it was told.
  static bool AskFirstCopyToRaise(const QString& name);

 private:
  QLocalServer* server_;
  std::function<void()> onRaise_;
};

}  // namespace trevik
