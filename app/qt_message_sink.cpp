#include "app/qt_message_sink.h"

#include <QApplication>
#include <QThread>

#include "app/operator_message_box.h"

#include "shared/platform/message_sink.h"

namespace trevik {
namespace {

// Every message tells of a fault or of something the operator must do.
void ShowBox(const QString& text) { ShowOperatorMessage(QApplication::activeWindow(), text); }

}  // namespace

void InstallQtMessageSink() {
  SetMessageSink([](std::string_view text) {
    const QString message = QString::fromUtf8(text.data(), static_cast<int>(text.size()));
    if (QThread::currentThread() == qApp->thread()) ShowBox(message);
    else QMetaObject::invokeMethod(qApp, [message] { ShowBox(message); }, Qt::QueuedConnection);
  });
}

}  // namespace trevik
