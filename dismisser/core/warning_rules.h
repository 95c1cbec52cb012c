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

// A viewable modal dialog: a dialog that its program made transient for
// another window, or marked modal. The only kind of window whose title is
// read.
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
  Vanished,       // the box closed before it could be pressed
  LeftAlone,      // still open after kMostPressesPerBox presses; not pressed again
  FocusReturned,  // a pressed box closed: the focus went back to `window`
};

struct LookReport {
  LookEvent event;
  uint64_t window = 0;
  int presses = 0;
};

// The dismisser's state across looks: which boxes were pressed how often,
// and which window had the focus before boxes took it. A burst of boxes
// (each one's program gives it the focus as it appears, or the press does)
// ends when no box waits for a press any more; then the focus goes back to
// that window.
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
  void Press(uint64_t id, Box& box, std::vector<LookReport>& reports);

  WindowSystem& windows_;
  uint64_t looks_ = 0;
  // The last window seen with the focus while it was on no box.
  uint64_t focusOwner_ = 0;
  // A box was pressed since the focus last went back.
  bool focusOwed_ = false;
  std::map<uint64_t, Box> boxes_;  // warning boxes shown at the last look
};

}  // namespace trevik
