// The operator's messages as the console shows them: a modal box titled
// "Trevik" with the warning icon, since every message tells of a fault or
// of something the operator must do.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include "app/qt_message_sink.h"
#include "shared/platform/message_sink.h"
#include "tests/gui/gui_test_main.h"

namespace trevik {
namespace {

TEST(MessageBoxTest, AMessageIsAModalBoxWithTheWarningIcon) {
  test::Application();
  InstallQtMessageSink();
  QString title, text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) return;
    timer.stop();
    title = box->windowTitle();
    text = box->text();
    icon = box->icon();
    QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
  });
  timer.start(5);
  ShowMessage("Device EEP File Is Not Matched!");
  SetMessageSink(nullptr);
  EXPECT_EQ(title, "Trevik");
  EXPECT_EQ(text, "Device EEP File Is Not Matched!");
  EXPECT_EQ(icon, QMessageBox::Warning);
}

}  // namespace
}  // namespace trevik
