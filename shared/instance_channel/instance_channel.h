#pragma once
// The single-instance handshake of both programs: the first copy listens on
// a local socket named after its instance name; a later copy connects,
// sends one request word ("raise", "quit") and ends.
#include <QByteArray>
#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>

class QLocalServer;

namespace trevik {

// How long a later copy waits for the first copy's answer to its request.
inline constexpr uint32_t kInstanceAnswerWaitMs = 5000;

class InstanceChannel : public QObject {
  Q_OBJECT
 public:
  // Listens as the first copy; `onRequest` runs for every request word.
  InstanceChannel(const QString& name, std::function<void(const QByteArray&)> onRequest,
                  QObject* parent = nullptr);
  // Listens as the first copy; `onRaise` runs for every "raise" request.
  InstanceChannel(const QString& name, std::function<void()> onRaise, QObject* parent = nullptr);

  // Sends `request` to the first copy; true when it was told and answered
  // within kInstanceAnswerWaitMs. A first copy that does not listen yet (it
  // has only just started) is waited for, up to a few seconds.
  static bool Send(const QString& name, const QByteArray& request);
  // Asks the first copy to come to the front; true when it was told.
  static bool AskFirstCopyToRaise(const QString& name) { return Send(name, "raise"); }

 private:
  QLocalServer* server_;
  std::function<void(const QByteArray&)> onRequest_;
};

}  // namespace trevik
