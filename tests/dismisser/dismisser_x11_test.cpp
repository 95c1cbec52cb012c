// Vantrel and its X11 layer against real windows, each test on an X server
// of its own (Xvfb through -displayfd), without a window manager ("Bare")
// and under openbox ("Openbox"); which windows are boxes also under fluxbox
// ("Fluxbox"). Boxes and the operator's windows are plain Xlib clients of
// the test, so what each window received is counted exactly once the server
// has handled a press; a few tests use real Qt and Tk dialogs. Waits are for
// conditions, bounded only so that a failure ends.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <random>
#include <thread>

#include "dismisser/core/warning_rules.h"
#include "dismisser/core/window_system.h"
#include "tests/dismisser/vantrel_desktop.h"
#include "tests/dismisser/x_window_id.h"

#include <X11/Xatom.h>

namespace trevik {
namespace {

using namespace std::chrono_literals;
using test::BoxKind;
using test::DesktopTest;
using test::kLooksToPressANewBox;
using test::kPatience;
using test::Program;
using test::TracedPress;
using test::WaitFor;
using test::WaitForPress;
using test::WindowManager;
using test::XClient;
using test::XServer;
using test::XServerOptions;

std::vector<LookEvent> Events(const std::vector<LookReport>& reports) {
  std::vector<LookEvent> events;
  for (const LookReport& report : reports) events.push_back(report.event);
  return events;
}

int Presses(const std::vector<LookReport>& reports) {
  int presses = 0;
  for (const LookReport& report : reports) presses += report.event == LookEvent::Pressed;
  return presses;
}

// Names `clients` as the client list of a window manager whose check window
// names itself; returns the check window.
Window PretendWindowManager(Display* display, const std::vector<Window>& clients) {
  const Window root = DefaultRootWindow(display);
  const Window check = XCreateSimpleWindow(display, root, -10, -10, 1, 1, 0, 0, 0);
  const Atom checkName = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
  XChangeProperty(display, check, checkName, XA_WINDOW, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&check), 1);
  XChangeProperty(display, root, checkName, XA_WINDOW, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&check), 1);
  std::vector<long> ids(clients.begin(), clients.end());
  XChangeProperty(display, root, XInternAtom(display, "_NET_CLIENT_LIST", False), XA_WINDOW, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(ids.data()), static_cast<int>(ids.size()));
  XSync(display, False);
  return check;
}

// The tests that run without a window manager and under openbox.
class DismisserX11 : public DesktopTest, public ::testing::WithParamInterface<WindowManager> {
 protected:
  void SetUp() override { Open({.windowManager = GetParam()}); }
};

const auto kWindowManagerName = [](const auto& info) { return std::string(test::Name(info.param)); };

INSTANTIATE_TEST_SUITE_P(WindowManager, DismisserX11, ::testing::Values(WindowManager::Bare, WindowManager::Openbox),
                         kWindowManagerName);

// Which windows are boxes, also under fluxbox.
class WindowKindsX11 : public DismisserX11 {};

INSTANTIATE_TEST_SUITE_P(EveryWindowManager, WindowKindsX11,
                         ::testing::Values(WindowManager::Bare, WindowManager::Openbox, WindowManager::Fluxbox,
                                           WindowManager::Twm),
                         kWindowManagerName);

// --- The layer, driven one look at a time -----------------------------------

// An open menu holds the keyboard; a Return sent then would be
// the menu's.
TEST_P(DismisserX11, AHeldKeyboardGetsNoReturnAndTheBoxIsPressedWhenItIsLetGo) {
  const Window plain = OperatorWindow();
  ASSERT_TRUE(operator_->GrabKeyboard(plain));
  const Window box = boxes_->Box();
  auto windows = Windows();
  WarningDismisser dismisser(*windows);
  for (int look = 0; look < 5; ++look)
    EXPECT_EQ(Events(dismisser.Look()), (std::vector<LookEvent>{LookEvent::HeldBack}));
  EXPECT_EQ(operator_->KeyPresses(plain), 0);
  EXPECT_EQ(boxes_->KeyPresses(box), 0);

  operator_->UngrabKeyboard();
  EXPECT_EQ(Events(dismisser.Look()), (std::vector<LookEvent>{LookEvent::Pressed}));
  EXPECT_EQ(boxes_->Returns(box), 1);
  EXPECT_EQ(operator_->KeyPresses(plain), 0);
}

// The listing's entry of `window` once it is shown as a window that may be
// a box; id 0 when it never was.
TopLevelWindow ListedBox(WindowSystem& windows, Window window) {
  TopLevelWindow found;
  WaitFor([&] {
    for (const TopLevelWindow& listed : windows.TopLevelWindows())
      if (listed.id == window && MayBeWarningBox(listed)) {
        found = listed;
        return true;
      }
    return false;
  });
  return found;
}

// A box that closes between the listing and the press.
TEST_P(DismisserX11, ABoxGoneBeforeThePressGetsNoReturnAndNeitherDoesTheFocusedWindow) {
  const Window plain = OperatorWindow();
  auto windows = Windows();
  for (bool destroy : {true, false}) {
    const Window box = boxes_->Box();
    const TopLevelWindow listed = ListedBox(*windows, box);
    ASSERT_EQ(listed.id, box);
    const std::string title = windows->Title(box);
    if (destroy)
      boxes_->Destroy(box);
    else
      boxes_->Unmap(box);
    EXPECT_EQ(windows->PressReturn(listed, title), PressOutcome::Vanished);
    EXPECT_EQ(operator_->KeyPresses(plain), 0);
    if (!destroy) {
      EXPECT_EQ(boxes_->KeyPresses(box), 0);
    }
    if (!managed()) {
      EXPECT_EQ(operator_->FocusNow(), plain) << "the focus was moved for nothing";
    }
    operator_->Focus(plain);
  }
}

// Between the listing and the press, the box closes and a plain window
// takes its id at once (made under it by the box's client, as the server
// gives it to a new program); or the box itself becomes another window
// (retitled, retyped). The window under the id gets no Return, nor does
// the operator's.
TEST_P(WindowKindsX11, AWindowThatIsNoLongerTheListedBoxGetsNoReturn) {
  enum class Change { IdTakenByAPlainWindow, Retitled, Retyped };
  const Window plain = OperatorWindow();
  auto windows = Windows();
  for (Change change : {Change::IdTakenByAPlainWindow, Change::Retitled, Change::Retyped}) {
    const Window box = boxes_->Box();
    const TopLevelWindow listed = ListedBox(*windows, box);
    ASSERT_EQ(listed.id, box);
    const std::string title = windows->Title(box);
    switch (change) {
      case Change::IdTakenByAPlainWindow:
        boxes_->ReplaceByPlain(box, "Victim");
        ASSERT_TRUE(WaitFor([&] {
          XWindowAttributes attributes;
          return XGetWindowAttributes(boxes_->display(), box, &attributes) && attributes.map_state == IsViewable;
        })) << "the plain window under the closed box's id was not shown";
        break;
      case Change::Retitled:
        boxes_->SetTitle(box, "Copying");
        break;
      case Change::Retyped:
        boxes_->SetWindowType(box, {"_NET_WM_WINDOW_TYPE_NORMAL"});
        break;
    }
    XSync(boxes_->display(), False);
    EXPECT_EQ(windows->PressReturn(listed, title), PressOutcome::Vanished) << static_cast<int>(change);
    EXPECT_EQ(boxes_->KeyPresses(box), 0) << static_cast<int>(change);
    EXPECT_EQ(operator_->KeyPresses(plain), 0) << static_cast<int>(change);
    boxes_->Destroy(box);
    operator_->Focus(plain);
  }
}

// A hot-key program's passive grab of Return on the root would take the
// Return from the box: Vantrel holds back, says so, and presses the box
// once the grab is let go. The grab with no modifier, and with any.
TEST_P(WindowKindsX11, AProgramThatTookTheReturnKeyGetsNoReturnAndTheBoxWaits) {
  const Window plain = OperatorWindow();
  Program& vantrel = RunningVantrel();
  Display* display = operator_->display();
  const Window root = DefaultRootWindow(display);
  for (unsigned modifiers : {0u, static_cast<unsigned>(AnyModifier)}) {
    XClient hotKeys(this->display());
    ASSERT_TRUE(hotKeys.display());
    hotKeys.GrabReturnKey(modifiers);
    const qsizetype from = vantrel.Read();
    const Window box = boxes_->Box();
    const QByteArray heldBack = QByteArray("window 0x") + QByteArray::number(qulonglong(box), 16) +
                                " held back: another program has taken the Return key";
    ASSERT_TRUE(WaitFor([&] {
      vantrel.Read();
      return vantrel.output.mid(from).count(heldBack) >= 3;
    })) << modifiers << "\n" << vantrel.output.mid(from).constData();
    EXPECT_EQ(hotKeys.KeyPresses(root), 0) << modifiers;
    EXPECT_EQ(boxes_->KeyPresses(box), 0) << modifiers;
    hotKeys.UngrabReturnKey(modifiers);
    EXPECT_TRUE(WaitFor([&] { return boxes_->Returns(box) > 0; })) << modifiers;
    EXPECT_EQ(hotKeys.KeyPresses(root), 0) << modifiers;
    boxes_->Destroy(box);
    operator_->Focus(plain);
  }
  EXPECT_EQ(operator_->KeyPresses(plain), 0);
}

// A box that Return does not close.
TEST_P(DismisserX11, ABoxThatIgnoresReturnIsPressedThreeTimesThenLeftAlone) {
  OperatorWindow();
  const Window box = boxes_->Box();
  auto windows = Windows();
  WarningDismisser dismisser(*windows);
  int leftAlone = 0;
  for (int look = 0; look < 100; ++look)
    for (const LookReport& report : dismisser.Look()) leftAlone += report.event == LookEvent::LeftAlone;
  EXPECT_EQ(boxes_->Returns(box), kMostPressesPerBox);
  EXPECT_EQ(leftAlone, 1);
}

// The facts of a window are kept from its events after the first look: a
// window that becomes a warning box later is still found.
TEST_P(WindowKindsX11, AWindowThatBecomesAWarningBoxLaterIsPressed) {
  OperatorWindow();
  auto windows = Windows();
  WarningDismisser dismisser(*windows);

  const Window retitled = boxes_->Box("Copying");
  EXPECT_EQ(Presses(dismisser.Look()), 0);
  boxes_->SetTitle(retitled, "Unsafe Removal of Device");
  XSync(boxes_->display(), False);
  EXPECT_EQ(Presses(dismisser.Look()), 1);
  EXPECT_EQ(boxes_->Returns(retitled), 1);
  boxes_->Destroy(retitled);

  // A plain window titled as a warning becomes a dialog: by the type its
  // program gives it, or by an owner.
  for (bool byType : {true, false}) {
    const Window plain = boxes_->Plain("Unsafe Removal of Device", 600, 500, 240, 120);
    EXPECT_EQ(Presses(dismisser.Look()), 0);
    if (byType)
      boxes_->SetWindowType(plain);
    else
      boxes_->SetTransientOwner(plain);
    XSync(boxes_->display(), False);
    EXPECT_EQ(Presses(dismisser.Look()), 1) << (byType ? "typed" : "owned");
    EXPECT_EQ(boxes_->Returns(plain), 1);
    boxes_->Destroy(plain);
  }

  const Window late = boxes_->UnmappedBox();
  EXPECT_EQ(Presses(dismisser.Look()), 0);
  boxes_->Map(late);
  EXPECT_EQ(Presses(dismisser.Look()), 1);
  EXPECT_EQ(boxes_->Returns(late), 1);
  boxes_->Unmap(late);
  EXPECT_EQ(Presses(dismisser.Look()), 0);
  boxes_->Map(late);
  EXPECT_EQ(Presses(dismisser.Look()), 1);
  EXPECT_EQ(boxes_->Returns(late), 2);
}

// Which windows titled as a warning are boxes, by what their own program
// set before mapping them: the window types (a window manager takes the
// first one it knows), a transient owner, the modal mark. One window per
// row, all shown at one look.
TEST_P(WindowKindsX11, WhatAWindowsProgramSetDecidesWhetherItIsPressed) {
  constexpr const char* kDialog = "_NET_WM_WINDOW_TYPE_DIALOG";
  constexpr const char* kUtility = "_NET_WM_WINDOW_TYPE_UTILITY";
  constexpr const char* kUnknown = "_EXAMPLE_WM_WINDOW_TYPE_PANEL";  // a type no window manager knows
  struct Case {
    const char* what;
    std::vector<const char*> types;  // empty: none
    bool owner, modalMark, pressed;
  };
  const Case cases[] = {
      {"a plain window", {}, false, false, false},
      {"an untyped window with the modal mark", {}, false, true, false},
      {"a normal window with an owner and the modal mark", {"_NET_WM_WINDOW_TYPE_NORMAL"}, true, true, false},
      {"a utility window with an owner", {kUtility}, true, false, false},
      {"a utility window, then a dialog, with an owner", {kUtility, kDialog}, true, false, false},
      {"a menu with an owner", {"_NET_WM_WINDOW_TYPE_MENU", kDialog}, true, false, false},
      {"a window of an unknown type alone", {kUnknown}, false, false, false},
      {"a dialog alone (zenity's warning)", {kDialog}, false, false, true},
      {"a dialog with an owner (as Tk's boxes)", {kDialog}, true, false, true},
      {"a dialog with the modal mark (zenity --modal)", {kDialog}, false, true, true},
      {"a dialog with both", {kDialog}, true, true, true},
      {"a dialog, then a utility window", {kDialog, kUtility}, false, false, true},
      {"an unknown type, then a dialog", {kUnknown, kDialog}, false, false, true},
      {"an untyped window with an owner (a dialog by default)", {}, true, false, true},
      {"a window of an unknown type with an owner (untyped)", {kUnknown}, true, false, true},
  };
  const Window plain = OperatorWindow();
  std::vector<Window> made;
  for (const Case& c : cases) {
    const Window window = boxes_->Unmapped("Unsafe Removal of Device");
    if (!c.types.empty()) boxes_->SetWindowType(window, c.types);
    if (c.owner) boxes_->SetTransientOwner(window);
    if (c.modalMark) boxes_->SetModalState(window);
    boxes_->Map(window);
    made.push_back(window);
  }
  auto windows = Windows();
  ASSERT_TRUE(WaitFor([&] {
    size_t shown = 0;
    for (const TopLevelWindow& window : windows->TopLevelWindows())
      shown += window.viewable && std::find(made.begin(), made.end(), window.id) != made.end();
    return shown == made.size();
  })) << "not every row's window was shown";
  WarningDismisser dismisser(*windows);
  dismisser.Look();
  for (size_t i = 0; i < made.size(); ++i) EXPECT_EQ(boxes_->Returns(made[i]), cases[i].pressed ? 1 : 0) << cases[i].what;
  EXPECT_EQ(operator_->KeyPresses(plain), 0);
}

using BareDesktop = DesktopTest;

// Without a window manager the focus falls to the root when the
// box closes; it goes back to the window that had it.
TEST_F(BareDesktop, TheFocusGoesBackToTheOperatorsWindowAfterADismissal) {
  Open();
  const Window plain = OperatorWindow();
  const Window box = boxes_->Box();
  auto windows = Windows();
  WarningDismisser dismisser(*windows);
  EXPECT_EQ(Events(dismisser.Look()), (std::vector<LookEvent>{LookEvent::Pressed}));
  EXPECT_EQ(boxes_->Returns(box), 1);
  boxes_->Destroy(box);  // as a box does on Return
  EXPECT_NE(operator_->FocusNow(), plain);
  const auto reports = dismisser.Look();
  ASSERT_EQ(Events(reports), (std::vector<LookEvent>{LookEvent::FocusReturned}));
  EXPECT_EQ(reports[0].window, plain);
  EXPECT_EQ(operator_->FocusNow(), plain);
}

// Where XTest cannot aim the key, it goes to the box itself.
TEST_F(BareDesktop, WithoutXTestReturnIsSentToTheBoxItself) {
  Open({.xtest = false});
  const Window plain = OperatorWindow();
  const Window box = boxes_->Box();
  auto windows = Windows();
  WarningDismisser dismisser(*windows);
  EXPECT_EQ(Events(dismisser.Look()), (std::vector<LookEvent>{LookEvent::Pressed}));
  EXPECT_EQ(boxes_->Returns(box), 1);
  EXPECT_EQ(boxes_->SentKeyPresses(box), 1);
  EXPECT_EQ(operator_->KeyPresses(plain), 0);
}

// A window manager that keeps no client list: a box is found inside the
// frame that holds it (the window with WM_STATE).
TEST_F(BareDesktop, AClientInsideAFrameIsFound) {
  Open();
  OperatorWindow();
  Display* display = boxes_->display();
  const Window frame = boxes_->Plain("", 600, 400, 260, 160);
  const Window box = boxes_->UnmappedBox();
  XReparentWindow(display, box, frame, 10, 20);
  const Atom wmState = XInternAtom(display, "WM_STATE", False);
  const long normal[2] = {1, 0};
  XChangeProperty(display, box, wmState, wmState, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(normal),
                  2);
  boxes_->Map(box);
  auto windows = Windows();
  WarningDismisser dismisser(*windows);
  const auto reports = dismisser.Look();
  ASSERT_EQ(Events(reports), (std::vector<LookEvent>{LookEvent::Pressed}));
  EXPECT_EQ(reports[0].window, box);
  EXPECT_EQ(boxes_->Returns(box), 1);
}

// A frame of the window manager's own, as twm makes one for each box.
Window NewFrame(Display* display) {
  return XCreateSimpleWindow(display, DefaultRootWindow(display), 600, 400, 260, 160, 0, 0, 0);
}

// The box put into its frame and shown as twm shows it: the box first, then
// the frame; the box gets its WM_STATE only after that (GiveWmState).
void MapInFrame(Display* display, Window box, Window frame) {
  XReparentWindow(display, box, frame, 10, 20);
  XMapWindow(display, box);
  XMapWindow(display, frame);
  XSync(display, False);
}

void GiveWmState(Display* display, Window box) {
  const Atom wmState = XInternAtom(display, "WM_STATE", False);
  const long normal[2] = {1, 0};
  XChangeProperty(display, box, wmState, wmState, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(normal),
                  2);
  XSync(display, False);
}

// A frame mapped as twm maps it: the box inside it first, then the frame,
// and the box's WM_STATE only a while after that (at once, 300 ms, 1 s),
// while Vantrel already looks at the frame. The box is pressed.
TEST_F(BareDesktop, ABoxWhoseWMStateComesAfterItsFrameIsMappedIsPressed) {
  Open();
  const Window plain = OperatorWindow();
  Program& vantrel = RunningVantrel();
  Display* display = boxes_->display();
  for (const int delayMs : {0, 300, 1000}) {
    const Window frame = NewFrame(display);
    const Window box = boxes_->UnmappedBox();
    MapInFrame(display, box, frame);
    std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
    GiveWmState(display, box);
    EXPECT_TRUE(WaitFor([&] { return boxes_->Returns(box) > 0; }, 5s))
        << "WM_STATE after " << delayMs << " ms\n" << vantrel.output.constData();
    XDestroyWindow(display, frame);
    XSync(display, False);
    operator_->Focus(plain);
  }
  EXPECT_EQ(operator_->KeyPresses(plain), 0);
}

// A box closed inside a frame that is followed for its client's WM_STATE,
// and a new one made there under its id (as a new program's box gets the
// closed box's id) with its WM_STATE set before Vantrel's next look: the
// new box is found and pressed.
TEST_F(BareDesktop, ABoxMadeAnewUnderItsIdInsideItsFrameIsPressed) {
  Open();
  OperatorWindow();
  Display* display = boxes_->display();
  const Window frame = NewFrame(display);
  const Window closed = boxes_->UnmappedBox();
  MapInFrame(display, closed, frame);
  auto windows = Windows();
  WarningDismisser dismisser(*windows);
  EXPECT_TRUE(dismisser.Look().empty()) << "a box without WM_STATE in a frame is not yet its client";
  XDestroyWindow(display, closed);
  Window box = 0;
  test::MakeUnderId(display, closed, [&] { box = boxes_->UnmappedBox(); });
  ASSERT_EQ(box, closed);
  MapInFrame(display, box, frame);
  GiveWmState(display, box);
  std::vector<LookEvent> events;
  for (int look = 0; look < 5 && events.empty(); ++look) events = Events(dismisser.Look());
  EXPECT_EQ(events, (std::vector<LookEvent>{LookEvent::Pressed}));
  EXPECT_EQ(boxes_->Returns(box), 1);
}

// The client list counts only while the window manager that named it runs.
TEST_F(BareDesktop, TheClientListOfAWindowManagerThatEndedIsNotUsed) {
  Open();
  OperatorWindow();
  const Window box = boxes_->Box();
  const Window check = PretendWindowManager(boxes_->display(), {});
  auto windows = Windows();
  WarningDismisser dismisser(*windows);
  EXPECT_TRUE(dismisser.Look().empty()) << "the (empty) client list was not used";
  boxes_->Destroy(check);
  EXPECT_EQ(Events(dismisser.Look()), (std::vector<LookEvent>{LookEvent::Pressed}));
  EXPECT_EQ(boxes_->Returns(box), 1);
}

// The whole client list counts, however long.
TEST_F(BareDesktop, ABoxPastTheFirst1024EntriesOfTheClientListIsPressed) {
  Open();
  OperatorWindow();
  Display* display = boxes_->display();
  std::vector<Window> clients;
  for (int i = 0; i < 1100; ++i)
    clients.push_back(XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 10, 10, 0, 0, 0));
  const Window box = boxes_->Box();
  clients.push_back(box);
  PretendWindowManager(display, clients);
  auto windows = Windows();
  WarningDismisser dismisser(*windows);
  EXPECT_EQ(Events(dismisser.Look()), (std::vector<LookEvent>{LookEvent::Pressed}));
  EXPECT_EQ(boxes_->Returns(box), 1);
}

// --- The program ------------------------------------------------------------

// A box shown just after another closed often gets the closed one's window
// id (a new connection is given the freed range of ids again): it is a new
// box all the same, pressed at once, its first press.
TEST_P(DismisserX11, BoxesShownBackToBackByNewConnectionsAreEachPressedAtOnce) {
  OperatorWindow();
  Program& vantrel = RunningVantrel();
  for (int i = 1; i <= 12; ++i) {
    auto client = std::make_unique<XClient>(display());
    ASSERT_TRUE(client->display());
    const qsizetype from = vantrel.Read();
    const Window box = client->Box();
    const int shownAt = vantrel.Looks();
    ASSERT_TRUE(WaitFor([&] { return client->Returns(box) > 0; })) << "box " << i << vantrel.output.constData();
    client.reset();  // the box closes on its Return
    ASSERT_TRUE(WindowManagerLetGo(box));
    const TracedPress press = WaitForPress(vantrel, from, box);
    EXPECT_EQ(press.presses, 1) << "box " << i << " (window 0x" << std::hex << box << ") was taken for a closed one";
    EXPECT_LE(press.look - shownAt, kLooksToPressANewBox) << "box " << i;
  }
  EXPECT_FALSE(vantrel.output.contains("left alone")) << vantrel.output.constData();
}

// The same with boxes of new programs: four rounds of three, each program
// started as soon as the one before has ended.
TEST_P(DismisserX11, BoxesOfNewProgramsRoundAfterRoundAreEachPressedAtOnce) {
  OperatorWindow();
  Program& vantrel = RunningVantrel();
  for (int round = 1; round <= 4; ++round) {
    for (int i = 1; i <= 3; ++i) {
      const qsizetype from = vantrel.Read();
      Program& program = Start(TREVIK_XLIB_BOX_FIXTURE, {}, Environment());
      ASSERT_TRUE(program.WaitForOutput("\n")) << program.output.constData();
      const int shownAt = vantrel.Looks();
      unsigned long id = 0;
      ASSERT_EQ(std::sscanf(program.output.constData(), "shown 0x%lx", &id), 1) << program.output.constData();
      const Window box = static_cast<Window>(id);
      ASSERT_TRUE(program.Finished());
      EXPECT_EQ(program.process->exitCode(), 0) << "round " << round << ", box " << i << ": no Return came";
      const TracedPress press = WaitForPress(vantrel, from, box);
      EXPECT_EQ(press.presses, 1) << "round " << round << ", box " << i << " (window 0x" << std::hex << box
                                  << ") was taken for a closed one";
      EXPECT_LE(press.look - shownAt, kLooksToPressANewBox) << "round " << round << ", box " << i;
      ASSERT_TRUE(WindowManagerLetGo(box));
    }
  }
  EXPECT_FALSE(vantrel.output.contains("left alone")) << vantrel.output.constData();
}

using OpenboxDesktop = DesktopTest;

// Each box comes the moment the one before has closed, by a new connection
// that gets the closed box's window id again. On a busy processor openbox
// lets go of the closed box late and then deletes the _NET_WM_STATE of the
// window that has the id by then, the new box: it is a dialog all the
// same, by the type its own program gave it.
TEST_F(OpenboxDesktop, BoxesByNewConnectionsOnABusyProcessorAreEachPressed) {
  Open({.windowManager = WindowManager::Openbox});
  const Window plain = OperatorWindow();
  Program& vantrel = RunningVantrel();
  test::BusyProcessors busy(4);
  std::vector<int> missed;
  for (int i = 1; i <= 16; ++i) {
    auto client = std::make_unique<XClient>(display());
    ASSERT_TRUE(client->display());
    const Window box = client->Box("Unsafe Removal of Device", BoxKind::DialogOwnerMark, false);
    if (!WaitFor([&] { return client->Returns(box) > 0; }, 5s)) missed.push_back(i);
  }
  vantrel.Read();
  EXPECT_TRUE(missed.empty()) << ::testing::PrintToString(missed) << ": boxes never pressed\n"
                              << vantrel.output.constData();
  EXPECT_EQ(operator_->KeyPresses(plain), 0);
}

// Qt makes every dialog transient for a window of its program (its
// leader), so one without the modal mark is pressed too; a plain window
// with the title is not, nor is a dialog with another title (by Vantrel's
// trace: whether Qt would take a Return is not what is tested).
TEST_P(DismisserX11, PressesOnlyDialogsWithAWarningTitle) {
  auto windows = Windows();
  Program& english = QtDialog("Unsafe Removal of Device", "modal");
  Program& lowerCase = QtDialog("unsafe removal of device", "modal");
  Program& chinese = QtDialog("不安全的设备删除", "modal");
  Program& modeless = QtDialog("Unsafe Removal of Device", "modeless");
  Program& plainWindow = QtDialog("Unsafe Removal of Device", "window");
  Program& otherTitle = QtDialog("Unsafe Removal of Devices", "modal");
  std::vector<QByteArray> leftAlone;
  for (Program* program : {&plainWindow, &otherTitle}) {
    ASSERT_TRUE(program->WaitForOutput("\n"));
    unsigned long id = 0;
    ASSERT_EQ(std::sscanf(program->output.constData(), "shown 0x%lx", &id), 1) << program->output.constData();
    leftAlone.push_back(QByteArray("window 0x") + QByteArray::number(qulonglong(id), 16) + " pressed");
  }
  ASSERT_TRUE(WaitForWarningBoxes(*windows, 5));

  Program& vantrel = Vantrel();
  for (Program* pressed : {&english, &lowerCase, &chinese, &modeless}) {
    ASSERT_TRUE(pressed->Finished()) << "a warning box was left open";
    EXPECT_EQ(pressed->process->exitCode(), 0);
    EXPECT_TRUE(pressed->output.contains("accepted"));
  }
  // Ten more looks leave the other two alone.
  const int looks = static_cast<int>(vantrel.output.count("done"));
  ASSERT_TRUE(vantrel.WaitForOutput("done", looks + 10));
  for (const QByteArray& press : leftAlone) EXPECT_FALSE(vantrel.output.contains(press)) << press.constData();
  EXPECT_EQ(plainWindow.process->state(), QProcess::Running);
  EXPECT_EQ(otherTitle.process->state(), QProcess::Running);
}

// Tk boxes (tk_messageBox): over a shown main window a dialog transient
// for it; with the main window withdrawn a dialog with no owner. Neither
// has the modal mark. wish comes with scripts/setup.
TEST_P(WindowKindsX11, TkWarningBoxesArePressedWithTheirMainWindowShownOrNot) {
  Program& vantrel = RunningVantrel();
  for (const char* mainWindow : {"update", "wm withdraw ."}) {
    const std::string script = runtime_.File("warning.tcl");
    std::ofstream(script) << mainWindow << "\n"
                          << "puts [tk_messageBox -title {Unsafe Removal of Device} -message {The disk was pulled}]\n"
                             "exit 0\n";
    Program& tk = Start("wish", {QString::fromStdString(script)}, Environment());
    ASSERT_TRUE(tk.Finished()) << mainWindow << "\n" << vantrel.output.constData();
    EXPECT_EQ(tk.output, "ok\n") << mainWindow;
  }
}

// A held keyboard, with a real dialog and the running program.
TEST_P(DismisserX11, WhileAnotherProgramHoldsTheKeyboardTheDialogWaits) {
  const Window plain = OperatorWindow();
  ASSERT_TRUE(operator_->GrabKeyboard(plain));
  auto windows = Windows();
  Program& dialog = QtDialog("Unsafe Removal of Device", "modal");
  ASSERT_TRUE(WaitForWarningBoxes(*windows, 1));
  Program& vantrel = Vantrel();
  ASSERT_TRUE(vantrel.WaitForOutput("held back", 3)) << vantrel.output.constData();
  EXPECT_EQ(dialog.process->state(), QProcess::Running);
  EXPECT_EQ(operator_->KeyPresses(plain), 0);

  operator_->UngrabKeyboard();
  ASSERT_TRUE(dialog.Finished()) << vantrel.output.constData();
  EXPECT_TRUE(dialog.output.contains("accepted"));
  EXPECT_EQ(operator_->KeyPresses(plain), 0);
}

// 300 boxes that close 0-120 ms after they appear, over a
// focused plain window, send it no Return.
TEST_P(DismisserX11, BoxesThatCloseAtOnceSendTheFocusedWindowNoReturn) {
  const Window plain = OperatorWindow();
  RunningVantrel();
  std::mt19937 random(25);
  std::uniform_int_distribution<int> lifetime(0, 120);
  int pressed = 0;
  for (int i = 0; i < 300; ++i) {
    operator_->Focus(plain);
    const Window box = boxes_->Box("Unsafe Removal of Device", BoxKind::DialogOwnerMark, false);
    std::this_thread::sleep_for(std::chrono::milliseconds(lifetime(random)));
    boxes_->Destroy(box);
    pressed += boxes_->Returns(box) > 0;
  }
  // A last box that stays shows that Vantrel was watching all along.
  const Window last = boxes_->Box();
  ASSERT_TRUE(WaitFor([&] { return boxes_->Returns(last) > 0; }));
  EXPECT_EQ(operator_->KeyPresses(plain), 0) << pressed << " of 300 boxes were pressed";
}

TEST_P(DismisserX11, ABoxThatIgnoresReturnGetsThreeAndTheOperatorIsToldOnce) {
  OperatorWindow();
  Program& vantrel = RunningVantrel();
  const Window box = boxes_->Box();
  ASSERT_TRUE(vantrel.WaitForOutput("left alone")) << vantrel.output.constData();
  const int looks = static_cast<int>(vantrel.output.count("done"));
  ASSERT_TRUE(vantrel.WaitForOutput("done", looks + 5));
  EXPECT_EQ(boxes_->Returns(box), kMostPressesPerBox);
  EXPECT_EQ(vantrel.output.count("left alone"), 1);
}

TEST_P(DismisserX11, SlashQEndsTheRunningCopyOtherArgumentsDoNot) {
  Program& running = RunningVantrel();
  Program& other = Vantrel({"/x"});
  ASSERT_TRUE(other.Finished());
  EXPECT_EQ(other.process->exitCode(), 0);
  Program& plain = Vantrel();
  ASSERT_TRUE(plain.Finished());
  EXPECT_EQ(running.process->state(), QProcess::Running);

  Program& quit = Vantrel({"/Quit"});
  ASSERT_TRUE(quit.Finished());
  ASSERT_TRUE(running.Finished());
  EXPECT_EQ(running.process->exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(running.process->exitCode(), 0);
}

// A second copy says why it ends.
TEST_P(DismisserX11, ASecondCopySaysThatVantrelIsAlreadyRunning) {
  RunningVantrel();
  Program& second = Vantrel();
  ASSERT_TRUE(second.Finished());
  EXPECT_EQ(second.process->exitCode(), 0);
  EXPECT_EQ(second.output, "Vantrel is already running in this user session; this copy ends.\n");

  Program& quit = Vantrel({"/q"});
  ASSERT_TRUE(quit.Finished());
  EXPECT_EQ(quit.output, "") << "a /q that closed the running copy is quiet";
}

using VantrelProgram = DesktopTest;

constexpr const char* kNoXTestNotice =
    "Vantrel: the X server has no XTEST extension, so Return is sent to each box as an event of its own: "
    "Qt and plain Xlib boxes take it, GTK boxes ignore it and stay open.\n";

TEST_F(VantrelProgram, QuitWithNoCopyRunningStartsNone) {
  Open();
  Program& quit = Vantrel({"/q"});
  ASSERT_TRUE(quit.Finished());
  EXPECT_EQ(quit.process->exitCode(), 0);
  EXPECT_TRUE(quit.output.isEmpty()) << quit.output.constData();
}

// A running copy that cannot answer (stopped): "/q" waits for the answer a
// bounded time, says that none came, and fails.
TEST_F(VantrelProgram, QuitToACopyThatCannotAnswerSaysSoAndFails) {
  Open();
  Program& running = RunningVantrel();
  const pid_t pid = static_cast<pid_t>(running.process->processId());
  ASSERT_EQ(kill(pid, SIGSTOP), 0);
  Program& quit = Vantrel({"/q"});
  const bool finished = quit.Finished();
  kill(pid, SIGCONT);
  ASSERT_TRUE(finished);
  EXPECT_EQ(quit.process->exitCode(), 1);
  EXPECT_EQ(quit.output, "Vantrel is already running but did not answer the request to close within 5 s.\n");
}

// The X server goes away under a running copy: it ends, saying that the
// warnings are no longer watched.
TEST_F(VantrelProgram, WhenTheXConnectionBreaksItSaysThatWarningsAreNoLongerWatched) {
  Open();
  Program& vantrel = RunningVantrel();
  operator_.reset();
  boxes_.reset();
  server_.reset();
  ASSERT_TRUE(vantrel.Finished());
  EXPECT_EQ(vantrel.process->exitCode(), 1);
  EXPECT_TRUE(vantrel.output.contains(
      "Vantrel: the connection to the X display broke; removal warnings are no longer watched.\n"))
      << vantrel.output.constData();
}

// TERM, INT and HUP end a running copy as "/q" does: a normal exit with 0,
// nothing said, and a new copy can start at once.
TEST_F(VantrelProgram, ASignalEndsTheRunningCopyAsSlashQDoes) {
  Open();
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
    Program& running = RunningVantrel();
    ASSERT_EQ(kill(static_cast<pid_t>(running.process->processId()), signal), 0);
    ASSERT_TRUE(running.Finished()) << signal;
    EXPECT_EQ(running.process->exitStatus(), QProcess::NormalExit) << signal;
    EXPECT_EQ(running.process->exitCode(), 0) << signal;
    EXPECT_FALSE(running.output.contains("no longer watched")) << running.output.constData();
  }
}

// Without a display it cannot watch, and says so.
TEST_F(VantrelProgram, WithoutADisplayItEndsAtOnceSayingWhy) {
  QProcessEnvironment env = Environment();
  env.remove("DISPLAY");
  env.remove("WAYLAND_DISPLAY");
  Program& vantrel = Start(TREVIK_VANTREL_PATH, {}, env);
  ASSERT_TRUE(vantrel.Finished());
  EXPECT_EQ(vantrel.process->exitCode(), 1);
  EXPECT_EQ(vantrel.output, "Vantrel: no X display could be opened; removal warnings are not watched.\n");
}

// "/q" asks the running copy over its local socket, so it needs no
// display: it closes the running copy quietly, and with none running it
// has nothing to do.
TEST_F(VantrelProgram, SlashQWithoutADisplayClosesTheRunningCopy) {
  Open();
  QProcessEnvironment env = Environment();
  env.remove("DISPLAY");
  env.remove("WAYLAND_DISPLAY");
  Program& running = RunningVantrel();
  Program& quit = Start(TREVIK_VANTREL_PATH, {"/q"}, env);
  ASSERT_TRUE(quit.Finished());
  EXPECT_EQ(quit.process->exitCode(), 0);
  EXPECT_EQ(quit.output, "");
  ASSERT_TRUE(running.Finished()) << "the running copy was not closed";
  EXPECT_EQ(running.process->exitCode(), 0);

  Program& again = Start(TREVIK_VANTREL_PATH, {"/q"}, env);
  ASSERT_TRUE(again.Finished());
  EXPECT_EQ(again.process->exitCode(), 0);
  EXPECT_EQ(again.output, "") << "nothing runs, so nothing is closed";
}

// Bursts of 5 to 10 boxes, each closing a moment after its Return, without
// a window manager and under each: boxes that take the focus as they appear
// (as a box's own program does), and boxes that leave it to the window
// manager or to Vantrel. After each burst the focus is back on the
// operator's window.
struct Bursts {
  WindowManager manager;
  bool boxesTakeTheFocus;
};

std::string CaseName(const Bursts& bursts) {
  return std::string(test::Name(bursts.manager)) +
         (bursts.boxesTakeTheFocus ? "BoxesTakingTheFocus" : "BoxesNotTakingTheFocus");
}

void PrintTo(const Bursts& bursts, std::ostream* out) { *out << CaseName(bursts); }

class FocusAfterBursts : public DesktopTest, public ::testing::WithParamInterface<Bursts> {};

INSTANTIATE_TEST_SUITE_P(
    EveryWindowManager, FocusAfterBursts,
    ::testing::ValuesIn([] {
      std::vector<Bursts> cases;
      for (WindowManager manager :
           {WindowManager::Bare, WindowManager::Openbox, WindowManager::Fluxbox, WindowManager::Twm})
        for (bool takeFocus : {true, false}) cases.push_back({manager, takeFocus});
      return cases;
    }()),
    [](const auto& info) { return CaseName(info.param); });

TEST_P(FocusAfterBursts, AfterEveryBurstOfBoxesTheFocusIsBackOnTheOperatorsWindow) {
  Open({.windowManager = GetParam().manager});
  const Window plain = OperatorWindow();
  Program& vantrel = RunningVantrel();
  Display* display = boxes_->display();
  std::mt19937 random(34);
  std::uniform_int_distribution<int> boxCount(5, 10), gapMs(0, 40), closeMs(0, 120);
  std::vector<int> leftElsewhere;
  std::vector<Window> focusInstead;
  for (int burst = 1; burst <= 50; ++burst) {
    struct Open {
      Window box = 0;
      std::chrono::steady_clock::time_point closeAt{};
      bool pressed = false;
    };
    std::vector<Open> open;
    const int count = boxCount(random);
    int made = 0;
    auto nextAt = std::chrono::steady_clock::now();
    const auto deadline = nextAt + kPatience;
    while ((made < count || !open.empty()) && std::chrono::steady_clock::now() < deadline) {
      const auto now = std::chrono::steady_clock::now();
      if (made < count && now >= nextAt) {
        const Window box = boxes_->Box("Unsafe Removal of Device", BoxKind::DialogOwnerMark, false);
        if (GetParam().boxesTakeTheFocus) {
          XSetInputFocus(display, box, RevertToParent, CurrentTime);
          XSync(display, False);
        }
        open.push_back({box});
        ++made;
        nextAt = now + std::chrono::milliseconds(gapMs(random));
      }
      for (auto it = open.begin(); it != open.end();) {
        if (!it->pressed && boxes_->Returns(it->box) > 0) {
          it->pressed = true;
          it->closeAt = now + std::chrono::milliseconds(closeMs(random));
        }
        if (it->pressed && now >= it->closeAt) {
          boxes_->Destroy(it->box);
          it = open.erase(it);
        } else {
          ++it;
        }
      }
      std::this_thread::sleep_for(2ms);
    }
    ASSERT_TRUE(open.empty()) << "burst " << burst << ": a box got no Return";
    // The focus goes back at the next look; three looks are the bound. It
    // counts as back once it has stayed on the operator's window through a
    // whole look: a window manager that moves it away again just after it
    // went back has it given back at the look after.
    const int closedAt = vantrel.Looks();
    const auto onPlain = [&] { return operator_->FocusNow() == plain; };
    bool back = false;
    while (!back && vantrel.Looks() <= closedAt + 3) {
      if (!WaitFor([&] { return onPlain() || vantrel.Looks() > closedAt + 3; }) || !onPlain()) break;
      const int at = vantrel.Looks();
      WaitFor([&] { return !onPlain() || vantrel.Looks() >= at + 2; });
      back = onPlain();
    }
    if (!back) {
      leftElsewhere.push_back(burst);
      focusInstead.push_back(operator_->FocusNow());
      operator_->Focus(plain);
    }
  }
  EXPECT_TRUE(leftElsewhere.empty()) << ::testing::PrintToString(leftElsewhere)
                                     << ": bursts after which the focus was not on the operator's window but on "
                                     << ::testing::PrintToString(focusInstead) << "\n"
                                     << vantrel.output.constData();
  EXPECT_EQ(operator_->KeyPresses(plain), 0);
}

// Whether the focus is back on `window` within three looks of Vantrel.
bool FocusBackWithinThreeLooks(Program& vantrel, XClient& client, Window window) {
  const int from = vantrel.Looks();
  WaitFor([&] { return client.FocusNow() == window || vantrel.Looks() > from + 3; });
  return client.FocusNow() == window;
}

// A box that takes the focus as it appears and is titled as a warning only
// later (shown as "Copying" first): once it is pressed and closed, the
// focus is back on the window that had it before the box.
TEST_F(VantrelProgram, TheFocusGoesBackPastABoxTitledAsAWarningOnlyAfterItTookTheFocus) {
  Open();
  const Window plain = OperatorWindow();
  Program& vantrel = RunningVantrel();
  Display* display = boxes_->display();
  for (int round = 1; round <= 3; ++round) {
    const Window box = boxes_->Box("Copying");
    XSetInputFocus(display, box, RevertToParent, CurrentTime);
    XSync(display, False);
    ASSERT_TRUE(boxes_->WaitForFocus(box));
    const int seen = vantrel.Looks();
    ASSERT_TRUE(WaitFor([&] { return vantrel.Looks() >= seen + 2; }));  // it looked at the "Copying" box
    boxes_->SetTitle(box, "Unsafe Removal of Device");
    ASSERT_TRUE(WaitFor([&] { return boxes_->Returns(box) > 0; })) << "round " << round;
    boxes_->Destroy(box);
    EXPECT_TRUE(FocusBackWithinThreeLooks(vantrel, *operator_, plain)) << "round " << round;
    operator_->Focus(plain);
  }
  EXPECT_EQ(operator_->KeyPresses(plain), 0);
}

// A box that Return does not close is given up on; when the operator
// closes it, the focus is back on the window that had it before.
TEST_F(VantrelProgram, TheFocusGoesBackWhenTheOperatorClosesABoxGivenUpOn) {
  Open();
  const Window plain = OperatorWindow();
  Program& vantrel = RunningVantrel();
  const Window box = boxes_->Box();
  ASSERT_TRUE(vantrel.WaitForOutput("left alone")) << vantrel.output.constData();
  boxes_->Destroy(box);
  EXPECT_TRUE(FocusBackWithinThreeLooks(vantrel, *operator_, plain)) << vantrel.output.constData();
  EXPECT_EQ(boxes_->Returns(box), kMostPressesPerBox);
  EXPECT_EQ(operator_->KeyPresses(plain), 0);
}

// With a real dialog: the operator's window has the focus again.
TEST_F(VantrelProgram, AfterADismissalTheFocusIsWhereItWas) {
  Open();
  const Window plain = OperatorWindow();
  Program& vantrel = Vantrel();
  ASSERT_TRUE(vantrel.WaitForOutput("done"));
  Program& dialog = QtDialog("Unsafe Removal of Device", "modal");
  ASSERT_TRUE(dialog.Finished());
  EXPECT_TRUE(dialog.output.contains("accepted"));
  ASSERT_TRUE(vantrel.WaitForOutput("focus returned")) << vantrel.output.constData();
  EXPECT_EQ(operator_->FocusNow(), plain);
  EXPECT_EQ(operator_->KeyPresses(plain), 0);
  EXPECT_FALSE(vantrel.output.contains("XTEST")) << "the server has XTEST";
}

// On a server without XTest a Qt dialog takes the Return sent
// to it; Vantrel says at start that GTK boxes do not.
TEST_F(VantrelProgram, WithoutXTestAQtDialogIsPressedAllTheSame) {
  Open({.xtest = false});
  const Window plain = OperatorWindow();
  Program& vantrel = RunningVantrel();
  EXPECT_TRUE(vantrel.output.startsWith(kNoXTestNotice)) << vantrel.output.constData();
  Program& dialog = QtDialog("Unsafe Removal of Device", "modal");
  ASSERT_TRUE(dialog.Finished());
  EXPECT_TRUE(dialog.output.contains("accepted"));
  EXPECT_EQ(operator_->KeyPresses(plain), 0);
}

}  // namespace
}  // namespace trevik
