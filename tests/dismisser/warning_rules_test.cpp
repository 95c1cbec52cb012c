#include "dismisser/core/warning_rules.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>

namespace trevik {
namespace {

struct TitleCase {
  const char* title;
  bool warning;
};

TEST(WarningTitle, AsciiLettersFoldOthersCompareAsWritten) {
  const TitleCase cases[] = {
      {"Unsafe Removal of Device", true},
      {"unsafe removal of device", true},
      {"UNSAFE REMOVAL OF DEVICE", true},
      {"不安全的移除裝置", true},
      {"不安全的设备删除", true},
      {"Unsafe Removal of Device ", false},
      {"Unsafe Removal of Devic", false},
      {"Unsafe Removal", false},
      {"不安全的移除装置", false},  // a simplified character in the traditional title
      {"", false},
  };
  for (const TitleCase& c : cases) EXPECT_EQ(IsWarningTitle(c.title), c.warning) << c.title;
}

// Every combination of the three facts; a box is a shown window typed as a
// dialog (with or without an owner), or untyped and transient for another
// window. A window of another type is none, whatever owner it names.
TEST(WarningBox, AShownDialogByTypeOrAnUntypedWindowWithAnOwnerMayBeOne) {
  struct Case {
    bool viewable;
    WindowType type;
    bool transient, box;
  };
  const Case cases[] = {
      {true, WindowType::Dialog, false, true},    {true, WindowType::Dialog, true, true},
      {true, WindowType::Untyped, true, true},    {true, WindowType::Untyped, false, false},
      {true, WindowType::Other, false, false},    {true, WindowType::Other, true, false},
      {false, WindowType::Dialog, false, false},  {false, WindowType::Dialog, true, false},
      {false, WindowType::Untyped, true, false},  {false, WindowType::Untyped, false, false},
      {false, WindowType::Other, false, false},   {false, WindowType::Other, true, false},
  };
  for (const Case& c : cases) {
    const TopLevelWindow window{.id = 1, .viewable = c.viewable, .type = c.type, .transient = c.transient};
    EXPECT_EQ(MayBeWarningBox(window), c.box)
        << "viewable " << c.viewable << ", type " << static_cast<int>(c.type) << ", transient " << c.transient;
  }
}

struct CommandCase {
  std::vector<std::string> arguments;
  CompanionCommand command;
};

TEST(CompanionCommandLine, QuitIsSlashQAloneOrSecondOfTwo) {
  const CommandCase cases[] = {
      {{}, CompanionCommand::Run},
      {{"/q"}, CompanionCommand::Quit},
      {{"/Q"}, CompanionCommand::Quit},
      {{"/quit"}, CompanionCommand::Quit},
      {{"/x"}, CompanionCommand::Run},
      {{"/"}, CompanionCommand::Run},
      {{"q"}, CompanionCommand::Run},
      {{"-q"}, CompanionCommand::Run},
      {{"first", "/q"}, CompanionCommand::Quit},
      {{"/q", "second"}, CompanionCommand::Run},
      {{"a", "b", "/q"}, CompanionCommand::Run},
  };
  for (const CommandCase& c : cases)
    EXPECT_EQ(ParseCompanionCommand(c.arguments), c.command) << ::testing::PrintToString(c.arguments);
}

// A desktop in memory: its windows, who has the focus (0: nobody), and what
// the dismisser asked of it. `afterListing` runs right after each listing,
// for what happens between the listing and the rest of a look.
class Desktop : public WindowSystem {
 public:
  std::vector<TopLevelWindow> windows;
  std::map<uint64_t, std::string> titles;
  uint64_t focus = 0;
  bool keyboardHeld = false, returnTaken = false;
  std::vector<uint64_t> titleReads, pressed;
  std::function<void()> afterListing;

  // A box shown anew gets a new appearance, as a window system gives it.
  void AddBox(uint64_t id, const char* title = "Unsafe Removal of Device") {
    windows.push_back({.id = id, .viewable = true, .type = WindowType::Dialog, .appearance = ++appearances_});
    titles[id] = title;
  }
  void Close(uint64_t id) {
    windows.erase(std::remove_if(windows.begin(), windows.end(), [id](auto& w) { return w.id == id; }),
                  windows.end());
    if (focus == id) focus = 0;
  }
  bool Shown(uint64_t id) const {
    return std::any_of(windows.begin(), windows.end(), [id](auto& w) { return w.id == id && w.viewable; });
  }

  std::vector<TopLevelWindow> TopLevelWindows() override {
    listed_ = windows;
    if (afterListing) afterListing();
    return listed_;
  }
  std::string Title(uint64_t id) override {
    titleReads.push_back(id);
    return titles[id];
  }
  PressOutcome PressReturn(const TopLevelWindow& listed, const std::string&) override {
    const uint64_t id = listed.id;
    if (keyboardHeld) return PressOutcome::HeldBack;
    if (returnTaken) return PressOutcome::ReturnTaken;
    if (!Shown(id)) return PressOutcome::Vanished;
    focus = id;
    pressed.push_back(id);
    return PressOutcome::Pressed;
  }
  uint64_t FocusedWindow() override {
    const bool listed = std::any_of(listed_.begin(), listed_.end(), [this](auto& w) { return w.id == focus; });
    return listed ? focus : 0;
  }
  bool ReturnFocus(uint64_t id) override {
    if (focus != 0 || !Shown(id)) return false;
    focus = id;
    return true;
  }

 private:
  uint64_t appearances_ = 0;
  std::vector<TopLevelWindow> listed_;
};

// The operator's window 7, which has the focus.
void ShowTheOperatorsWindow(Desktop& desktop) {
  desktop.windows.push_back({.id = 7, .viewable = true});
  desktop.focus = 7;
}

// The operator's window 7, which has the focus, and box 1 over it.
void ShowBoxOverTheOperatorsWindow(Desktop& desktop) {
  ShowTheOperatorsWindow(desktop);
  desktop.AddBox(1);
}

// Box 1 appears and takes the focus (its program gives it).
void ShowBoxThatTakesTheFocus(Desktop& desktop, const char* title = "Unsafe Removal of Device") {
  desktop.AddBox(1, title);
  desktop.focus = 1;
}

std::vector<LookEvent> Events(const std::vector<LookReport>& reports) {
  std::vector<LookEvent> events;
  for (const LookReport& report : reports) events.push_back(report.event);
  return events;
}

// Box 1 closes (the focus falls to nobody); the next look gives the focus
// back to the operator's window 7.
void CloseTheBoxAndExpectTheFocusBack(WarningDismisser& dismisser, Desktop& desktop) {
  desktop.Close(1);
  const auto reports = dismisser.Look();
  ASSERT_EQ(Events(reports), (std::vector<LookEvent>{LookEvent::FocusReturned}));
  EXPECT_EQ(reports[0].window, 7u);
  EXPECT_EQ(desktop.focus, 7u);
}

TEST(DismissWarnings, PressesEveryWarningBoxAndReadsTitlesOfDialogsOnly) {
  Desktop desktop;
  desktop.AddBox(1);
  desktop.windows.push_back({.id = 2, .viewable = true, .transient = true});  // untyped, with an owner
  desktop.titles[2] = "Unsafe Removal of Device";
  desktop.windows.push_back({.id = 3, .viewable = true});  // a plain window
  desktop.titles[3] = "Editor";
  desktop.AddBox(4, "不安全的设备删除");
  desktop.AddBox(5, "Copying");
  desktop.windows.push_back({.id = 6, .type = WindowType::Dialog});  // hidden
  desktop.titles[6] = "Unsafe Removal of Device";
  desktop.windows.push_back({.id = 8, .viewable = true, .type = WindowType::Other, .transient = true});  // a tool window
  desktop.titles[8] = "Unsafe Removal of Device";

  WarningDismisser dismisser(desktop);
  const auto reports = dismisser.Look();
  EXPECT_EQ(desktop.pressed, (std::vector<uint64_t>{1, 2, 4}));
  EXPECT_EQ(desktop.titleReads, (std::vector<uint64_t>{1, 2, 4, 5}));
  EXPECT_EQ(Events(reports), (std::vector<LookEvent>{LookEvent::Pressed, LookEvent::Pressed, LookEvent::Pressed}));
}

// A box that Return does not close is pressed three times, a second apart,
// then left alone.
TEST(DismissWarnings, ABoxThatStaysIsPressedThreeTimesThenLeftAlone) {
  Desktop desktop;
  desktop.AddBox(1);
  WarningDismisser dismisser(desktop);
  std::vector<int> pressedAt, leftAloneAt;
  for (int look = 1; look <= 200; ++look) {
    for (const LookReport& report : dismisser.Look()) {
      if (report.event == LookEvent::Pressed) pressedAt.push_back(look);
      if (report.event == LookEvent::LeftAlone) leftAloneAt.push_back(look);
    }
  }
  EXPECT_EQ(pressedAt, (std::vector<int>{1, 1 + kLooksBetweenPresses, 1 + 2 * kLooksBetweenPresses}));
  EXPECT_EQ(leftAloneAt, (std::vector<int>{1 + 3 * kLooksBetweenPresses}));
  EXPECT_EQ(desktop.pressed.size(), 3u);
}

TEST(DismissWarnings, ABoxThatClosedAndCameBackIsPressedAnew) {
  Desktop desktop;
  desktop.AddBox(1);
  WarningDismisser dismisser(desktop);
  for (int look = 0; look < 100; ++look) dismisser.Look();
  ASSERT_EQ(desktop.pressed.size(), 3u);
  desktop.Close(1);
  dismisser.Look();
  desktop.AddBox(1);
  EXPECT_EQ(Events(dismisser.Look()), (std::vector<LookEvent>{LookEvent::Pressed}));
  EXPECT_EQ(desktop.pressed.size(), 4u);
}

// A held keyboard (an open menu), or a Return key another program took
// for itself (a hot key).
TEST(DismissWarnings, AHeldKeyboardOrATakenReturnKeyDefersThePressWithoutCountingIt) {
  for (const bool keyTaken : {false, true}) {
    Desktop desktop;
    desktop.AddBox(1);
    (keyTaken ? desktop.returnTaken : desktop.keyboardHeld) = true;
    WarningDismisser dismisser(desktop);
    const LookEvent deferred = keyTaken ? LookEvent::ReturnTaken : LookEvent::HeldBack;
    for (int look = 0; look < 50; ++look) EXPECT_EQ(Events(dismisser.Look()), (std::vector<LookEvent>{deferred}));
    EXPECT_TRUE(desktop.pressed.empty());
    desktop.keyboardHeld = desktop.returnTaken = false;
    const auto reports = dismisser.Look();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].event, LookEvent::Pressed);
    EXPECT_EQ(reports[0].presses, 1);
  }
}

// A box that closed while the next took its id, with no look between.
TEST(DismissWarnings, ABoxUnderTheIdOfAClosedBoxIsANewBox) {
  Desktop desktop;
  desktop.AddBox(1);
  WarningDismisser dismisser(desktop);
  EXPECT_EQ(Events(dismisser.Look()), (std::vector<LookEvent>{LookEvent::Pressed}));
  desktop.Close(1);
  desktop.AddBox(1);
  const auto reports = dismisser.Look();
  ASSERT_EQ(Events(reports), (std::vector<LookEvent>{LookEvent::Pressed}));
  EXPECT_EQ(reports[0].presses, 1);

  for (int look = 0; look < 50; ++look) dismisser.Look();  // pressed three times, then left alone
  desktop.Close(1);
  desktop.AddBox(1);
  EXPECT_EQ(Events(dismisser.Look()), (std::vector<LookEvent>{LookEvent::Pressed}));
  EXPECT_EQ(desktop.pressed.size(), 5u);
}

class VanishingDesktop : public Desktop {
 public:
  PressOutcome PressReturn(const TopLevelWindow& listed, const std::string& title) override {
    Close(listed.id);  // gone between the listing and the press
    return Desktop::PressReturn(listed, title);
  }
};

TEST(DismissWarnings, ABoxGoneBeforeThePressIsNotCountedAndGivesNoFocusBack) {
  VanishingDesktop desktop;
  desktop.focus = 7;
  desktop.AddBox(1);
  WarningDismisser dismisser(desktop);
  EXPECT_EQ(Events(dismisser.Look()), (std::vector<LookEvent>{LookEvent::Vanished}));
  desktop.focus = 0;
  EXPECT_TRUE(dismisser.Look().empty());
  EXPECT_EQ(desktop.focus, 0u);
}

// A window manager that, letting go of the closed box late, moves the
// focus to nobody after it went back: it goes back again. Once a look has
// found it on the operator's window, the debt is paid.
TEST(DismissWarnings, TheFocusGoesBackAgainWhenTheWindowManagerMovesItToNobodyAfterwards) {
  Desktop desktop;
  ShowBoxOverTheOperatorsWindow(desktop);
  WarningDismisser dismisser(desktop);
  dismisser.Look();
  CloseTheBoxAndExpectTheFocusBack(dismisser, desktop);
  desktop.focus = 0;
  const auto reports = dismisser.Look();
  ASSERT_EQ(Events(reports), (std::vector<LookEvent>{LookEvent::FocusReturned}));
  EXPECT_EQ(desktop.focus, 7u);
  EXPECT_TRUE(dismisser.Look().empty());
  desktop.focus = 0;
  EXPECT_TRUE(dismisser.Look().empty()) << "the debt was paid";
  EXPECT_EQ(desktop.focus, 0u);
}

TEST(DismissWarnings, TheFocusGoesBackWhenAPressedBoxClosesAndNobodyHasIt) {
  Desktop desktop;
  ShowBoxOverTheOperatorsWindow(desktop);
  WarningDismisser dismisser(desktop);
  dismisser.Look();
  ASSERT_EQ(desktop.focus, 1u);
  CloseTheBoxAndExpectTheFocusBack(dismisser, desktop);
}

// A box's own program gives it the focus as it appears, before any look.
TEST(DismissWarnings, TheFocusGoesBackToWhereItWasBeforeTheBoxTookIt) {
  Desktop desktop;
  ShowTheOperatorsWindow(desktop);
  WarningDismisser dismisser(desktop);
  dismisser.Look();
  ShowBoxThatTakesTheFocus(desktop);
  dismisser.Look();
  CloseTheBoxAndExpectTheFocusBack(dismisser, desktop);
}

// A box that takes the focus as it appears and gets its warning title only
// later (shown as "Copying" first): the focus goes back to the window that
// held it before the box, not to the box.
TEST(DismissWarnings, TheFocusGoesBackPastAWindowThatBecameABoxLater) {
  Desktop desktop;
  ShowTheOperatorsWindow(desktop);
  WarningDismisser dismisser(desktop);
  dismisser.Look();
  ShowBoxThatTakesTheFocus(desktop, "Copying");
  EXPECT_TRUE(dismisser.Look().empty());
  desktop.titles[1] = "Unsafe Removal of Device";
  EXPECT_EQ(Events(dismisser.Look()), (std::vector<LookEvent>{LookEvent::Pressed}));
  CloseTheBoxAndExpectTheFocusBack(dismisser, desktop);
}

// A box given up on keeps the focus it was given; when the operator closes
// it, the focus goes back.
TEST(DismissWarnings, TheFocusGoesBackWhenTheOperatorClosesABoxGivenUpOn) {
  Desktop desktop;
  ShowBoxOverTheOperatorsWindow(desktop);
  WarningDismisser dismisser(desktop);
  std::vector<LookEvent> events;
  for (int look = 0; look < 3 * kLooksBetweenPresses + 5; ++look)
    for (LookEvent event : Events(dismisser.Look())) events.push_back(event);
  ASSERT_EQ(events, (std::vector<LookEvent>{LookEvent::Pressed, LookEvent::Pressed, LookEvent::Pressed,
                                            LookEvent::LeftAlone}));
  EXPECT_EQ(desktop.focus, 1u);
  CloseTheBoxAndExpectTheFocusBack(dismisser, desktop);
}

// A box that took the focus and closed by itself before its press owes
// the focus back all the same.
TEST(DismissWarnings, ABoxThatTookTheFocusAndClosedBeforeItsPressGivesItBack) {
  VanishingDesktop desktop;
  ShowTheOperatorsWindow(desktop);
  WarningDismisser dismisser(desktop);
  dismisser.Look();
  ShowBoxThatTakesTheFocus(desktop);
  EXPECT_EQ(Events(dismisser.Look()), (std::vector<LookEvent>{LookEvent::Vanished}));
  EXPECT_EQ(Events(dismisser.Look()), (std::vector<LookEvent>{LookEvent::FocusReturned}));
  EXPECT_EQ(desktop.focus, 7u);
}

// The window that held the focus closed and another took its id: the focus
// goes back to the holder before it, which is still the window it was.
TEST(DismissWarnings, TheFocusGoesBackOnlyToAWindowAsItWasShown) {
  Desktop desktop;
  desktop.windows.push_back({.id = 8, .viewable = true, .appearance = 100});
  desktop.windows.push_back({.id = 7, .viewable = true, .appearance = 101});
  WarningDismisser dismisser(desktop);
  desktop.focus = 8;
  dismisser.Look();
  desktop.focus = 7;
  dismisser.Look();
  desktop.AddBox(1);
  EXPECT_EQ(Events(dismisser.Look()), (std::vector<LookEvent>{LookEvent::Pressed}));
  desktop.Close(7);
  desktop.windows.push_back({.id = 7, .viewable = true, .appearance = 102});
  desktop.Close(1);
  const auto reports = dismisser.Look();
  ASSERT_EQ(Events(reports), (std::vector<LookEvent>{LookEvent::FocusReturned}));
  EXPECT_EQ(reports[0].window, 8u);
}

TEST(DismissWarnings, AFocusSomeoneElseTookIsLeftWhereItIs) {
  Desktop desktop;
  desktop.windows.push_back({.id = 7, .viewable = true});
  desktop.windows.push_back({.id = 8, .viewable = true});
  desktop.focus = 7;
  desktop.AddBox(1);
  WarningDismisser dismisser(desktop);
  dismisser.Look();
  desktop.Close(1);
  desktop.focus = 8;
  EXPECT_TRUE(dismisser.Look().empty());
  EXPECT_EQ(desktop.focus, 8u);
}

TEST(DismissWarnings, FocusTakenFromAnotherBoxGoesBackToTheWindowBeforeBoth) {
  Desktop desktop;
  ShowBoxOverTheOperatorsWindow(desktop);
  desktop.AddBox(2);
  WarningDismisser dismisser(desktop);
  dismisser.Look();
  ASSERT_EQ(desktop.pressed, (std::vector<uint64_t>{1, 2}));
  desktop.Close(1);
  desktop.Close(2);
  const auto reports = dismisser.Look();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].window, 7u);
  EXPECT_EQ(desktop.focus, 7u);
}

// A burst: box 1 is pressed, box 2 takes the focus while box 1 is still
// shown, then both close. The focus goes back once, after the last.
TEST(DismissWarnings, TheFocusGoesBackAfterTheLastBoxOfABurst) {
  Desktop desktop;
  ShowBoxOverTheOperatorsWindow(desktop);
  WarningDismisser dismisser(desktop);
  dismisser.Look();
  desktop.AddBox(2);
  desktop.focus = 2;
  desktop.Close(1);
  EXPECT_EQ(Events(dismisser.Look()), (std::vector<LookEvent>{LookEvent::Pressed}));
  EXPECT_EQ(desktop.focus, 2u);
  desktop.Close(2);
  const auto reports = dismisser.Look();
  ASSERT_EQ(Events(reports), (std::vector<LookEvent>{LookEvent::FocusReturned}));
  EXPECT_EQ(desktop.focus, 7u);
}

// What happens between the listing and the focus query does not make the
// root, or a box not yet listed, the window the focus goes back to.
TEST(DismissWarnings, WhatTheFocusDidBetweenListingAndQueryDoesNotCount) {
  struct Case {
    const char* what;
    bool nextBoxTakesTheFocus;  // box 2 appears and takes it, else the focus falls to the root
  };
  for (const Case& c : {Case{"a box closed", false}, Case{"a box appeared", true}}) {
    Desktop desktop;
    ShowBoxOverTheOperatorsWindow(desktop);
    WarningDismisser dismisser(desktop);
    dismisser.Look();  // box 1 pressed; it has the focus
    desktop.afterListing = [&] {
      desktop.afterListing = nullptr;
      desktop.Close(1);
      if (c.nextBoxTakesTheFocus) {
        desktop.AddBox(2);
        desktop.focus = 2;
      }
    };
    dismisser.Look();
    if (!c.nextBoxTakesTheFocus) {
      desktop.AddBox(2);  // the next box comes and takes the focus before the next look
      desktop.focus = 2;
    }
    EXPECT_EQ(Events(dismisser.Look()), (std::vector<LookEvent>{LookEvent::Pressed})) << c.what;
    desktop.Close(2);
    EXPECT_EQ(Events(dismisser.Look()), (std::vector<LookEvent>{LookEvent::FocusReturned})) << c.what;
    EXPECT_EQ(desktop.focus, 7u) << c.what;
  }
}

}  // namespace
}  // namespace trevik
