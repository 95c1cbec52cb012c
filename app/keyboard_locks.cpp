#include "app/keyboard_locks.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>

namespace trevik {
namespace {

// One connection of its own for the life of the program; null without a
// display.
Display* IndicatorDisplay() {
  static Display* display = XOpenDisplay(nullptr);
  return display;
}

bool IndicatorOn(Display* display, const char* name) {
  Bool on = False;
  const Atom atom = XInternAtom(display, name, False);
  return XkbGetNamedIndicator(display, atom, nullptr, &on, nullptr, nullptr) && on;
}

}  // namespace

std::optional<KeyboardLocks> ReadKeyboardLocks() {
  Display* display = IndicatorDisplay();
  if (!display) return std::nullopt;
  return KeyboardLocks{IndicatorOn(display, "Caps Lock"), IndicatorOn(display, "Num Lock"),
                       IndicatorOn(display, "Scroll Lock")};
}

}  // namespace trevik
