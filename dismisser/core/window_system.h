#pragma once
// What the dismisser needs of the window system: one listing of the
// top-level windows with the few facts it judges them by, their titles on
// demand, a press of Return aimed at one window only, and a way to give the
// keyboard focus back. One implementation per window system; the rules above
// it never see the window system itself.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace trevik {

// The type a window's program gave it, as a window manager takes it: the
// first type of the program's list that window managers know; Untyped when
// the list names no such type, or there is no list.
enum class WindowType { Untyped, Dialog, Other };

struct TopLevelWindow {
  uint64_t id = 0;
  bool viewable = false;  // mapped, and every ancestor too
  // Known only for viewable windows (Untyped and false otherwise): nothing is
  // looked up inside a window that is not shown. Both are the program's
  // own; no window manager changes them.
  WindowType type = WindowType::Untyped;
  bool transient = false;  // its program made it transient for another window
  // Changes whenever the window is shown anew: mapped again after it was
  // unmapped, or a new window under the id of one that was destroyed (the
  // window system hands ids out again). Known only for viewable windows.
  uint64_t appearance = 0;
};

enum class PressOutcome {
  Pressed,      // Return went to the window and to no other
  HeldBack,     // another program holds the keyboard (an open menu): nothing sent
  ReturnTaken,  // another program has taken the Return key for itself (a hot key): nothing sent
  Vanished,     // the window was no longer the one listed, or took no focus: nothing sent
};

class WindowSystem {
 public:
  virtual ~WindowSystem() = default;
  // One listing of the top-level client windows.
  virtual std::vector<TopLevelWindow> TopLevelWindows() = 0;
  // The window's title (UTF-8); empty when it has none or is gone.
  virtual std::string Title(uint64_t id) = 0;
  // Raises and focuses the window `listed` and sends it Return, but only
  // when, at the moment of sending, it is still the window that was listed
  // (shown as then, of the same type and owner, titled `title`: the id may
  // have gone to a new window since), the keyboard focus is on it (or a
  // window inside it), and no other program holds the keyboard or the
  // Return key.
  virtual PressOutcome PressReturn(const TopLevelWindow& listed, const std::string& title) = 0;
  // The window of the last listing that has the keyboard focus or holds
  // the window that has it; 0 when none has (the focus follows the pointer,
  // sits on the root, or is on a window the listing did not show).
  virtual uint64_t FocusedWindow() = 0;
  // Gives the keyboard focus to `id` when no window of the last listing
  // holds it (it fell to the root after a dismissed box, or sits on the
  // frame a window manager kept of it) and `id` is still shown; true when
  // it did.
  virtual bool ReturnFocus(uint64_t id) = 0;
  // What the operator should know of this window system's limits, said once
  // at start; empty when nothing.
  virtual std::string StartNotice() const { return {}; }
};

// The window system of this desktop (X11) on `display` (nullptr: the
// DISPLAY variable's); nullptr with `error` set when it cannot be opened.
std::unique_ptr<WindowSystem> OpenWindowSystem(std::string& error, const char* display = nullptr);

}  // namespace trevik
