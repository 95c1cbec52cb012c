#pragma once
// SIGTERM, SIGINT and SIGHUP end the console as "Exit" (Ctrl+X) does: the
// running disks are stopped, "frm.set" is written and the companion is told
// to quit. The signal is read from the platform's self-pipe in the event
// loop; questions and messages open at that moment are answered as
// cancelled first, so that no command goes on over records that the
// shutdown freed.
#include <QObject>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>
#include <memory>

namespace trevik {

class CMainFrame;

class CQuitOnSignal : public QObject {
  Q_OBJECT
 public:
  CQuitOnSignal();
  // The window to close; a signal heard before it exists closes it once
  // it is given and the event loop runs.
  void SetFrame(CMainFrame* frame);

 private:
  void OnSignal();
  void TryQuit();

  int readEnd_ = -1;
  std::unique_ptr<QSocketNotifier> notifier_;
  QPointer<CMainFrame> frame_;
  QTimer retry_;
  bool requested_ = false;
};

}  // namespace trevik
