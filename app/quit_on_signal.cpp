#include "app/quit_on_signal.h"

#include <QApplication>
#include <QDialog>
#include <QThread>

#include "app/main_frame.h"
#include "shared/platform/debug_output.h"
#include "shared/platform/quit_signals.h"

namespace trevik {

CQuitOnSignal::CQuitOnSignal() : readEnd_(InstallQuitSignalPipe()) {
  if (readEnd_ >= 0) {
    notifier_ = std::make_unique<QSocketNotifier>(readEnd_, QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, &CQuitOnSignal::OnSignal);
  }
  // A dialog answered, the window's thread goes back through the loop that
  // ran it before the window may close; a signal heard during start-up
  // closes the window from the main loop, whose end it then is.
  retry_.setInterval(20);
  connect(&retry_, &QTimer::timeout, this, &CQuitOnSignal::TryQuit);
}

void CQuitOnSignal::SetFrame(CMainFrame* frame) { frame_ = frame; }

void CQuitOnSignal::OnSignal() {
  while (const int signal = TakeQuitSignal(readEnd_)) {
    DebugOutput("Trevik: signal " + std::to_string(signal) + ", the console closes\n");
    if (!requested_) {
      requested_ = true;
      retry_.start();
      TryQuit();
    }
  }
}

void CQuitOnSignal::TryQuit() {
  if (QWidget* modal = QApplication::activeModalWidget()) {
    if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->done(QDialog::Rejected);
    else modal->close();
    return;
  }
  // Inside a dialog's loop the command that opened it has not ended yet.
  if (QThread::currentThread()->loopLevel() > 1 || !frame_) return;
  retry_.stop();
  frame_->close();
  QCoreApplication::quit();
}

}  // namespace trevik
