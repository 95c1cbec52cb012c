#pragma once
// Which windows are removal warnings, how often one is pressed, and what a
// command line asks for.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "dismisser/core/window_system.h"

namespace trevik {

// The warning titles: English, Traditional and Simplified Chinese. ASCII
// letters compare without regard to case; everything else as written.
bool IsWarningTitle(std::string_view title);

// A viewable dialog: typed as one, or untyped and transient for another
// window (which window managers take for a dialog). The only kind of window
// whose title is read.
bool MayBeWarningBox(const TopLevelWindow& window);

enum class CompanionCommand { Run, Quit };

// `arguments` exclude the program's name. "/q" (its first two characters,
// without regard to case, so "/Q" and "/quit" count) as the only argument,
// or as the second of exactly two, asks to quit.
CompanionCommand ParseCompanionCommand(const std::vector<std::string>& arguments);

// A box is pressed at most this often; one that is still open after that
// is left alone until it closes, as a box without an OK button is.
inline constexpr int kMostPressesPerBox = 3;
// Looks (100 ms each) between two presses of the same box, so that a slow
// program has handled one Return before it is sent another.
inline constexpr int kLooksBetweenPresses = 10;

enum class LookEvent {
  Pressed,        // Return was sent to the box (`presses` says how often now)
  HeldBack,       // another program holds the keyboard; tried again next look
  ReturnTaken,    // another program has taken the Return key; tried again next look
  Vanished,       // the box closed (or its id went to another window) before it could be pressed
  LeftAlone,      // still open after kMostPressesPerBox presses; not pressed again
  FocusReturned,  // a pressed box closed: the focus went back to `window`
};

struct LookReport {
  LookEvent event;
  uint64_t window = 0;
  int presses = 0;
};

// How many of the windows that last held the focus are remembered.
inline constexpr size_t kFocusHoldersKept = 8;

// The dismisser's state across looks: which boxes were pressed how often,
// and which windows held the focus. A box that takes the focus (its program
// gives it as it appears, or the press does) owes the focus back to the
// window that held it before; the window that took it may have become a
// box only later, when its title changed. A burst of boxes ends when no box
// waits for a press any more; then, once nobody holds the focus, it goes
// back. The debt stays while a box given up on is still shown, so that the
// focus goes back when the operator closes it.
class WarningDismisser {
 public:
  explicit WarningDismisser(WindowSystem& windows) : windows_(windows) {}
  // One look at the top-level windows (one tick of the 100 ms timer).
  std::vector<LookReport> Look();

 private:
  struct Box {
    uint64_t appearance = 0;
    int presses = 0;
    uint64_t lastPressLook = 0;
    bool leftAlone = false;
  };
  // A window as shown once: an id comes back after its window is gone.
  struct ShownWindow {
    uint64_t id = 0;
    uint64_t appearance = 0;
  };
  // A box as listed, with the title it was judged by.
  struct Judged {
    TopLevelWindow window;
    std::string title;
  };
  void Press(const Judged& judged, Box& box, std::vector<LookReport>& reports);
  void NoteFocusHolder(const ShownWindow& holder);
  // The latest holder of the focus that is still shown as it was and is no
  // box; 0 when none is.
  uint64_t FocusGoesBackTo(const std::vector<TopLevelWindow>& listing) const;

  WindowSystem& windows_;
  uint64_t looks_ = 0;
  // Windows seen with the focus while they were no box, the latest last.
  std::vector<ShownWindow> focusHolders_;
  // A box took the focus or was pressed since the focus last went back.
  bool focusOwed_ = false;
  std::map<uint64_t, Box> boxes_;  // warning boxes shown at the last look
};

}  // namespace trevik
