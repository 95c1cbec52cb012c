// Chains of warning boxes shown back to back under openbox, fluxbox and
// twm on a busy processor: each box comes the moment the one before has
// closed, by a new connection (which the server often gives the closed
// box's window id again) or by a new program, while the window manager is
// still letting go of the box before. A window manager that lets go late
// rewrites or deletes the _NET_WM_STATE of the window that has the id by
// then. Every box of every kind is pressed as a new box, at most three
// times (a box still open a second after its Return gets another). One
// ctest case per window manager, kind of box and way of showing it.
//
// And boxes replaced, while Vantrel judges and presses them, by plain
// windows under their ids (as the server gives a closed window's id to a
// new program), without a window manager and under each: no plain window
// gets a key.
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "dismisser/core/warning_rules.h"
#include "tests/dismisser/vantrel_desktop.h"

namespace trevik {
namespace {

using namespace std::chrono_literals;
using test::BoxKind;
using test::WindowManager;

constexpr int kBoxesPerChain = 200;
// A box not pressed this long after it was shown is missed; a new box is
// pressed within a second.
constexpr auto kMissedAfter = 5s;
constexpr int kBusyProcessors = 2;

enum class ShownBy { Connections, Programs };

struct Chain {
  WindowManager manager;
  BoxKind kind;
  ShownBy shownBy;
};

// "OpenboxDialogOwnerByNewPrograms": the kind's name ("dialog-owner") in
// one word.
std::string CaseName(const Chain& chain) {
  std::string kind;
  bool wordStarts = true;
  for (const char* c = test::Name(chain.kind); *c; ++c) {
    if (*c == '-') {
      wordStarts = true;
      continue;
    }
    kind += wordStarts ? static_cast<char>(std::toupper(static_cast<unsigned char>(*c))) : *c;
    wordStarts = false;
  }
  return std::string(test::Name(chain.manager)) + kind +
         (chain.shownBy == ShownBy::Connections ? "ByNewConnections" : "ByNewPrograms");
}

void PrintTo(const Chain& chain, std::ostream* out) { *out << CaseName(chain); }

std::vector<Chain> AllChains() {
  std::vector<Chain> chains;
  for (WindowManager manager : {WindowManager::Openbox, WindowManager::Fluxbox, WindowManager::Twm})
    for (BoxKind kind : {BoxKind::DialogMark, BoxKind::DialogOwner, BoxKind::Dialog, BoxKind::UntypedOwner})
      for (ShownBy shownBy : {ShownBy::Connections, ShownBy::Programs}) chains.push_back({manager, kind, shownBy});
  return chains;
}

// Whether Vantrel's trace tells of a first press of `box` after `from`:
// the box before under the same id may still have had a later press of its
// own after that.
bool PressedAsANewBox(test::Program& vantrel, qsizetype from, Window box) {
  const QByteArray first = QByteArray("window 0x") + QByteArray::number(qulonglong(box), 16) + " pressed (1 of";
  return test::WaitFor([&] {
    vantrel.Read();
    return vantrel.output.indexOf(first, from) >= 0;
  });
}

class BoxChain : public test::DesktopTest, public ::testing::WithParamInterface<Chain> {
 protected:
  // Shows one box and waits for its Return, then closes it; the box's
  // window, and how many Returns it took (a program's box closes on its
  // first).
  std::pair<Window, int> ShowBoxUntilPressed(const Chain& chain) {
    if (chain.shownBy == ShownBy::Connections) {
      // The box closes as its connection ends, on return.
      test::XClient client(display());
      if (!client.display()) return {0, 0};
      const Window box = client.Box("Unsafe Removal of Device", chain.kind, false);
      test::WaitFor([&] { return client.Returns(box) > 0; }, kMissedAfter);
      return {box, client.Returns(box)};
    }
    test::Program& program = XlibBoxProgram(chain.kind);
    program.WaitForOutput("\n");
    const Window box = test::ShownWindow(program);
    const bool pressed = program.process->waitForFinished(static_cast<int>(
                             std::chrono::duration_cast<std::chrono::milliseconds>(kMissedAfter).count())) &&
                         program.process->exitStatus() == QProcess::NormalExit && program.process->exitCode() == 0;
    program.process->kill();
    program.process->waitForFinished(5000);
    programs_.pop_back();  // ended; 200 of them need not be kept
    return {box, pressed ? 1 : 0};
  }
};

TEST_P(BoxChain, EveryBoxIsPressedAsANewBox) {
  const Chain chain = GetParam();
  Open({.windowManager = chain.manager});
  ASSERT_TRUE(managed()) << test::Name(chain.manager) << " does not manage the windows";
  const Window plain = OperatorWindow();
  test::Program& vantrel = RunningVantrel();
  test::BusyProcessors busy(kBusyProcessors);
  int shown = 0;
  std::vector<int> missed, notPressedAsNew, overPressed;
  std::string firstMissTrace;  // what Vantrel saw from the first missed box's showing on
  for (int i = 1; i <= kBoxesPerChain; ++i) {
    const qsizetype from = vantrel.Read();
    const auto [box, returns] = ShowBoxUntilPressed(chain);
    ASSERT_NE(box, 0u) << "box " << i << " was not shown";
    ++shown;
    if (returns > kMostPressesPerBox) overPressed.push_back(i);
    if (returns == 0) {
      missed.push_back(i);
      if (firstMissTrace.empty()) {
        vantrel.Read();
        firstMissTrace = "box 0x" + QByteArray::number(qulonglong(box), 16).toStdString() + ":\n" +
                         vantrel.output.mid(from, 20000).toStdString();
      }
      continue;
    }
    if (!PressedAsANewBox(vantrel, from, box)) notPressedAsNew.push_back(i);
  }
  vantrel.Read();
  EXPECT_EQ(shown, kBoxesPerChain);
  EXPECT_TRUE(missed.empty()) << missed.size() << " of " << kBoxesPerChain
                              << " boxes never pressed: " << ::testing::PrintToString(missed)
                              << "; Vantrel's trace from the first of them on, " << firstMissTrace;
  EXPECT_TRUE(notPressedAsNew.empty()) << ::testing::PrintToString(notPressedAsNew)
                                       << ": boxes whose press was not the first press of a new box";
  EXPECT_TRUE(overPressed.empty()) << ::testing::PrintToString(overPressed) << ": boxes pressed more than "
                                   << kMostPressesPerBox << " times";
  const qsizetype presses = vantrel.output.count(" pressed (");
  EXPECT_GE(presses, kBoxesPerChain);
  EXPECT_LE(presses, kMostPressesPerBox * kBoxesPerChain);
  EXPECT_EQ(operator_->KeyPresses(plain), 0);
}

INSTANTIATE_TEST_SUITE_P(Chains, BoxChain, ::testing::ValuesIn(AllChains()),
                         [](const auto& info) { return CaseName(info.param); });

constexpr int kIdReuseRounds = 2000;
constexpr int kBoxesPerLook = 5;

class IdReuseChain : public test::DesktopTest, public ::testing::WithParamInterface<WindowManager> {};

// Rounds of a box each, five at a time, on a busy processor: once Vantrel's
// look has begun following the first box of the five (it selects the
// events of a window it sees first), each box is replaced, 0-0.5 ms after
// the one before, by a plain window under its id, while that look judges
// and presses the boxes. The plain windows stay until the look has ended
// and then close.
TEST_P(IdReuseChain, APlainWindowThatTookAClosedBoxsIdGetsNoKey) {
  Open({.windowManager = GetParam()});
  const Window plain = OperatorWindow();
  test::Program& vantrel = RunningVantrel();
  test::BusyProcessors busy(kBusyProcessors);
  std::mt19937 random(57);
  std::uniform_int_distribution<int> gapUs(0, 500);
  int rounds = 0, strayKeys = 0;
  std::vector<int> struck;
  while (rounds < kIdReuseRounds) {
    std::vector<Window> boxes;
    for (int i = 0; i < kBoxesPerLook; ++i)
      boxes.push_back(boxes_->Box("Unsafe Removal of Device", BoxKind::DialogOwnerMark, false));
    ASSERT_TRUE(test::WaitFor([&] { return boxes_->WatchedByAnother(boxes.front()); }))
        << "Vantrel never looked at the boxes of round " << rounds + 1;
    for (const Window box : boxes) {
      std::this_thread::sleep_for(std::chrono::microseconds(gapUs(random)));
      boxes_->ReplaceByPlain(box, "Victim");
    }
    const int looks = vantrel.Looks();
    test::WaitFor([&] { return vantrel.Looks() > looks; }, 20ms);
    for (const Window victim : boxes) {
      ++rounds;
      if (const int keys = boxes_->KeyPresses(victim)) {
        strayKeys += keys;
        struck.push_back(rounds);
      }
      boxes_->Destroy(victim);
    }
    vantrel.output.clear();  // the trace of 2,000 rounds need not be kept
  }
  EXPECT_EQ(strayKeys, 0) << "plain windows that took a closed box's id got keys in rounds "
                          << ::testing::PrintToString(struck);
  EXPECT_EQ(operator_->KeyPresses(plain), 0);
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, IdReuseChain,
                         ::testing::Values(WindowManager::Bare, WindowManager::Openbox, WindowManager::Fluxbox,
                                           WindowManager::Twm),
                         [](const auto& info) { return std::string(test::Name(info.param)); });

}  // namespace
}  // namespace trevik
