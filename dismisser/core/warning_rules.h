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

// A viewable modal dialog: the only kind of window whose title is read.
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
// and which window had the focus before a box took it (the box's own
// program gives it the focus as it appears, or the press does).
class WarningDismisser {
 public:
  explicit WarningDismisser(WindowSystem& windows) : windows_(windows) {}
  // One look at the top-level windows (one tick of the 100 ms timer).
  std::vector<LookReport> Look();

 private:
  struct Box {
    int presses = 0;
    uint64_t lastPressLook = 0;
    uint64_t focusBefore = 0;
    bool leftAlone = false;
  };
  WindowSystem& windows_;
  uint64_t looks_ = 0;
  uint64_t focusBeforeBoxes_ = 0;  // at the last look that found it on no box
  std::map<uint64_t, Box> boxes_;  // warning boxes seen at the last look
};

}  // namespace trevik
