// The status bar's lock indicators on an X server of the test's own: Caps
// Lock pressed through XTest shows "CAP" in the frame's status bar, pressed
// again it goes.
#include <gtest/gtest.h>

#include <QLabel>
#include <QStatusBar>
#include <QTest>
#include <cstdlib>
#include <functional>

#include "app/keyboard_locks.h"
#include "app/main_frame.h"
#include "tests/gui/window_fixture.h"

// After Qt's headers: Xlib's macros (None, Bool, Status) would break them.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace trevik {
namespace {

void PressCapsLock(Display* display) {
  const KeyCode key = XKeysymToKeycode(display, XK_Caps_Lock);
  XTestFakeKeyEvent(display, key, True, CurrentTime);
  XTestFakeKeyEvent(display, key, False, CurrentTime);
  XSync(display, False);
}

// The reader, and the status bar's pane, follow the key once the server has
// handled it and the frame has looked again.
bool Within2s(const std::function<bool()>& shown) {
  for (int i = 0; i < 100; ++i) {
    if (shown()) return true;
    QTest::qWait(20);
  }
  return false;
}

class KeyboardLocksTest : public test::WindowFixture {};

TEST_F(KeyboardLocksTest, CapsLockFollowsTheKey) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display to run on";
  Display* display = XOpenDisplay(nullptr);
  ASSERT_TRUE(display);
  ASSERT_TRUE(ReadKeyboardLocks());
  CMainFrame frame(DefaultConsoleLinks());
  frame.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
  test::WaitForIdentification(frame.View());
  QLabel* pane = frame.statusBar()->findChild<QLabel*>("capsLock");
  ASSERT_TRUE(pane);
  const bool before = ReadKeyboardLocks()->caps;
  auto shows = [&](bool on) {
    return Within2s([&] { return ReadKeyboardLocks()->caps == on && pane->text() == (on ? "CAP" : ""); });
  };
  EXPECT_TRUE(shows(before)) << pane->text().toStdString();
  PressCapsLock(display);
  EXPECT_TRUE(shows(!before)) << pane->text().toStdString();
  PressCapsLock(display);
  EXPECT_TRUE(shows(before)) << pane->text().toStdString();
  XCloseDisplay(display);
}

}  // namespace
}  // namespace trevik
