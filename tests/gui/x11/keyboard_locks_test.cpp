// The status bar's lock indicators read from an X server of the test's own:
// Caps Lock pressed through XTest shows, pressed again it goes.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "app/keyboard_locks.h"

namespace trevik {
namespace {

void PressCapsLock(Display* display) {
  const KeyCode key = XKeysymToKeycode(display, XK_Caps_Lock);
  XTestFakeKeyEvent(display, key, True, CurrentTime);
  XTestFakeKeyEvent(display, key, False, CurrentTime);
  XSync(display, False);
}

// The indicator follows the key once the server has handled it.
bool CapsShows(bool on) {
  for (int i = 0; i < 100; ++i) {
    if (ReadKeyboardLocks()->caps == on) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

TEST(KeyboardLocks, CapsLockFollowsTheKey) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display to run on";
  Display* display = XOpenDisplay(nullptr);
  ASSERT_TRUE(display);
  ASSERT_TRUE(ReadKeyboardLocks());
  const bool before = ReadKeyboardLocks()->caps;
  PressCapsLock(display);
  EXPECT_TRUE(CapsShows(!before));
  PressCapsLock(display);
  EXPECT_TRUE(CapsShows(before));
  XCloseDisplay(display);
}

}  // namespace
}  // namespace trevik
