// The operator's messages as the console shows them: a modal box titled
// "Trevik" with the warning icon, since every message tells of a fault or
// of something the operator must do; whole on the screen, however long.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <functional>

#include "app/operator_message_box.h"
#include "app/qt_message_sink.h"
#include "devlink/devlnk_api.h"
#include "shared/platform/message_sink.h"
#include "tests/gui/gui_test_main.h"

namespace trevik {
namespace {

// Shows `message` through the console's sink and runs `look` on its box
// once it is up; `look` closes it.
void ShowAndLook(const std::string& message, const std::function<void(OperatorMessageBox*)>& look) {
  test::Application();
  InstallQtMessageSink();
  bool looked = false;
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, [&] {
    auto* box = qobject_cast<OperatorMessageBox*>(QApplication::activeModalWidget());
    if (!box || !box->isVisible()) return;
    timer.stop();
    looked = true;
    look(box);
    if (box->isVisible()) box->reject();
  });
  timer.start(5);
  ShowMessage(message);
  SetMessageSink(nullptr);
  EXPECT_TRUE(looked);
}

QRect Screen() { return QGuiApplication::primaryScreen()->availableGeometry(); }

QRect GlobalRect(const QWidget* widget) { return QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size()); }

TEST(MessageBoxTest, AMessageIsAModalBoxWithTheWarningIcon) {
  QString title, text;
  bool icon = false, closed = false;
  ShowAndLook("Device EEP File Is Not Matched!", [&](OperatorMessageBox* box) {
    title = box->windowTitle();
    text = box->Text();
    icon = !box->findChild<QLabel*>("icon")->pixmap().isNull();
    QTest::mouseClick(box->findChild<QPushButton*>("ok"), Qt::LeftButton);
    closed = !box->isVisible();
  });
  EXPECT_EQ(title, "Trevik");
  EXPECT_EQ(text, "Device EEP File Is Not Matched!");
  EXPECT_TRUE(icon);
  EXPECT_TRUE(closed);
}

// The Start pre-check names every bad source entry: with hundreds of them
// the box shows the first ones and how many more there are, its OK on the
// screen; Enter closes it.
TEST(MessageBoxTest, AListTallerThanTheScreenShowsItsFirstLinesAndACount) {
  std::string message = "Device Checking Error, Please Check Device Setting!!!";
  for (int i = 0; i < 600; ++i) message += "\n/data/pub1/Entry" + std::to_string(i) + ".txt: clashes with another";
  bool fits = false, okShown = false, closed = false;
  QString shown;
  ShowAndLook(message, [&](OperatorMessageBox* box) {
    fits = Screen().contains(box->frameGeometry());
    okShown = Screen().contains(GlobalRect(box->findChild<QPushButton*>("ok")));
    shown = box->ShownText();
    QTest::keyClick(box, Qt::Key_Return);
    closed = !box->isVisible();
  });
  EXPECT_TRUE(fits);
  EXPECT_TRUE(okShown);
  EXPECT_TRUE(closed);
  const QStringList lines = shown.split('\n');
  ASSERT_GE(lines.size(), 3);
  EXPECT_EQ(lines[0], "Device Checking Error, Please Check Device Setting!!!");
  EXPECT_EQ(lines[1], "/data/pub1/Entry0.txt: clashes with another");
  EXPECT_EQ(lines.back(), QString("... and %1 more").arg(601 - (lines.size() - 1)));
}

// A line that fits the screen's width stays one line (no lone "!!!", no
// path cut in two); a word longer than the screen is wide wraps inside the
// box instead of running past its edge.
TEST(MessageBoxTest, LinesThatFitAreNotWrappedAndALongWordWrapsInsideTheBox) {
  const struct {
    std::string message;
    bool oneRow;
  } cases[] = {
      {"Partition size should not be zero excluding Public Area I !!!", true},
      {"/home/operator/production/images/autorun/disk_image_2026.iso: no such file", true},
      {"Shortcut name is too long: " + std::string(259, 'n'), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    int rows = 0;
    bool inside = false;
    ShowAndLook(c.message, [&](OperatorMessageBox* box) {
      auto* text = box->findChild<QLabel*>("text");
      const int needed = text->heightForWidth(text->width());
      rows = (needed + text->fontMetrics().leading()) / text->fontMetrics().lineSpacing();
      inside = Screen().contains(box->frameGeometry()) && box->rect().contains(text->geometry());
      EXPECT_LE(needed, text->height());  // nothing of the text is cut off
    });
    EXPECT_TRUE(inside);
    if (c.oneRow) EXPECT_EQ(rows, 1);
    else EXPECT_GT(rows, 1);
  }
}

// The library's refusal puts each name tried with the loader's reason, and
// where the library belongs, on lines of their own: none of them wraps, so
// the box is as wide as its longest line rather than as the screen.
TEST(MessageBoxTest, TheLibrarysRefusalShowsEachOfItsLinesWhole) {
  testing::internal::CaptureStderr();
  ASSERT_EQ(LoadDevLnkLibrary("/nonexistent/libDEVLNK.so"), 0);
  (void)testing::internal::GetCapturedStderr();
  const QString message = QString::fromStdString(DevLnkLoadFailure());
  int rows = 0, widest = 0, textWidth = 0;
  bool inside = false;
  ShowAndLook(message.toStdString(), [&](OperatorMessageBox* box) {
    auto* text = box->findChild<QLabel*>("text");
    const QFontMetrics metrics = text->fontMetrics();
    rows = (text->heightForWidth(text->width()) + metrics.leading()) / metrics.lineSpacing();
    for (const QString& line : message.split('\n')) widest = std::max(widest, metrics.horizontalAdvance(line));
    textWidth = text->width();
    inside = Screen().contains(box->frameGeometry());
    QTest::keyClick(box, Qt::Key_Return);
  });
  EXPECT_EQ(rows, message.count('\n') + 1) << message.toStdString();
  EXPECT_LE(textWidth, widest + 8);
  EXPECT_TRUE(inside);
}

}  // namespace
}  // namespace trevik
