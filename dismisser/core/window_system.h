#pragma once
// What the dismisser needs of the window system: the top-level windows with
// the few facts it judges them by, and a way to press a dialog's default
// button. One implementation per window system; the rules above it never
// see the window system itself.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace trevik {

struct TopLevelWindow {
  uint64_t id = 0;
  std::string title;      // UTF-8
  bool viewable = false;  // mapped, and every ancestor too
  bool dialog = false;    // a dialog box (or a window transient for another)
  bool modal = false;     // the window system marks it modal
};

class WindowSystem {
 public:
  virtual ~WindowSystem() = default;
  virtual std::vector<TopLevelWindow> TopLevelWindows() = 0;
  // Raises and focuses the window, then presses its default button.
  virtual void PressDefaultButton(uint64_t id) = 0;
};

// The window system of this desktop (X11); nullptr with `error` set when no
// display can be opened.
std::unique_ptr<WindowSystem> OpenWindowSystem(std::string& error);

}  // namespace trevik
