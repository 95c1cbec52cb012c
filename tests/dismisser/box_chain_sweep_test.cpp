// Chains of warning boxes shown back to back under openbox and fluxbox on a
// busy processor: each box comes the moment the one before has closed, by a
// new connection (which the server often gives the closed box's window id
// again) or by a new program, while the window manager is still letting go
// of the box before. A window manager that lets go late rewrites or deletes
// the _NET_WM_STATE of the window that has the id by then. Every box of
// every kind is pressed, once, as a new box. One ctest case per window
// manager, kind of box and way of showing it.
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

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
  for (WindowManager manager : {WindowManager::Openbox, WindowManager::Fluxbox})
    for (BoxKind kind : {BoxKind::DialogMark, BoxKind::DialogOwner, BoxKind::Dialog, BoxKind::UntypedOwner})
      for (ShownBy shownBy : {ShownBy::Connections, ShownBy::Programs}) chains.push_back({manager, kind, shownBy});
  return chains;
}

class BoxChain : public test::DesktopTest, public ::testing::WithParamInterface<Chain> {
 protected:
  // Shows one box and waits for its Return, then closes it; the box's
  // window, and whether the Return came.
  std::pair<Window, bool> ShowBoxUntilPressed(const Chain& chain) {
    if (chain.shownBy == ShownBy::Connections) {
      // The box closes as its connection ends, on return.
      test::XClient client(display());
      if (!client.display()) return {0, false};
      const Window box = client.Box("Unsafe Removal of Device", chain.kind, false);
      return {box, test::WaitFor([&] { return client.Returns(box) > 0; }, kMissedAfter)};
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
    return {box, pressed};
  }
};

TEST_P(BoxChain, EveryBoxIsPressedOnceAsANewBox) {
  const Chain chain = GetParam();
  Open({.windowManager = chain.manager});
  ASSERT_TRUE(managed()) << test::Name(chain.manager) << " does not manage the windows";
  const Window plain = OperatorWindow();
  test::Program& vantrel = RunningVantrel();
  test::BusyProcessors busy(kBusyProcessors);
  int shown = 0;
  std::vector<int> missed, notPressedAsNew;
  for (int i = 1; i <= kBoxesPerChain; ++i) {
    const qsizetype from = vantrel.Read();
    const auto [box, pressed] = ShowBoxUntilPressed(chain);
    ASSERT_NE(box, 0u) << "box " << i << " was not shown";
    ++shown;
    if (!pressed) {
      missed.push_back(i);
      continue;
    }
    if (test::WaitForPress(vantrel, from, box).presses != 1) notPressedAsNew.push_back(i);
  }
  vantrel.Read();
  EXPECT_EQ(shown, kBoxesPerChain);
  EXPECT_TRUE(missed.empty()) << missed.size() << " of " << kBoxesPerChain
                              << " boxes never pressed: " << ::testing::PrintToString(missed);
  EXPECT_TRUE(notPressedAsNew.empty()) << ::testing::PrintToString(notPressedAsNew)
                                       << ": boxes whose press was not the first press of a new box";
  EXPECT_EQ(vantrel.output.count(" pressed ("), kBoxesPerChain) << "presses other than one per box";
  EXPECT_FALSE(vantrel.output.contains("left alone"));
  EXPECT_EQ(operator_->KeyPresses(plain), 0);
}

INSTANTIATE_TEST_SUITE_P(Chains, BoxChain, ::testing::ValuesIn(AllChains()),
                         [](const auto& info) { return CaseName(info.param); });

}  // namespace
}  // namespace trevik
