#pragma once
// Vantrel's tests on a desktop of their own: the X server (bare or under a
// window manager), the operator's client and the boxes' client on it, and
// the programs a test starts there (Vantrel with its trace, box programs),
// each ended with the test, or with the test's process should it end first.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <list>
#include <memory>
#include <string>

#include "dismisser/core/window_system.h"
#include "tests/support/test_support.h"

// After Qt's headers: Xlib's macros (None, Bool, Status) would break them.
#include "tests/dismisser/x_desktop.h"

namespace trevik::test {

// A program the test started, with everything it wrote so far.
struct Program {
  std::unique_ptr<QProcess> process = std::make_unique<QProcess>();
  QByteArray output;

  // Reads what the program wrote until `text` occurs `count` times.
  bool WaitForOutput(const QByteArray& text, int count = 1);
  bool Finished();
  // Takes in what the program wrote so far; the size of everything read.
  qsizetype Read();
  // Vantrel's looks so far, by its trace.
  int Looks();
};

// One press as Vantrel's trace tells it: in which look, and how many
// presses the box has had with it.
struct TracedPress {
  int look = 0;
  int presses = 0;
};

// Waits for Vantrel's trace to tell of a press of `window` written after
// `from` (an offset into its output) and returns the first such press; look
// 0 when none came.
TracedPress WaitForPress(Program& vantrel, qsizetype from, Window window);

// A box is pressed at the first look that sees it; seven looks (0.7 s) is
// the bound, far below the ten between two presses of one box.
inline constexpr int kLooksToPressANewBox = 7;

// The window a program printed as "shown 0x<id>" first; 0 when it printed
// none.
Window ShownWindow(const Program& program);

class DesktopTest : public ::testing::Test {
 protected:
  void Open(XServerOptions options = {});
  void TearDown() override;

  std::string display() const { return server_ ? server_->display() : std::string(); }
  bool managed() const { return server_ && server_->managed(); }

  // The layer under test, on this display.
  std::unique_ptr<WindowSystem> Windows();
  // The operator's window, filling much of the screen, focused, with the
  // pointer inside it: a Return that misses the box lands here.
  Window OperatorWindow();

  QProcessEnvironment Environment();
  Program& Start(const QString& program, const QStringList& arguments, const QProcessEnvironment& env);
  Program& Vantrel(const QStringList& arguments = {});
  // A running copy that has looked at the desktop at least once.
  Program& RunningVantrel();
  Program& QtDialog(const char* title, const char* modality);
  // A plain Xlib box of `kind` in a program of its own (see
  // xlib_box_fixture.cpp), started on this display.
  Program& XlibBoxProgram(BoxKind kind = BoxKind::DialogOwnerMark);
  // Waits until `count` windows that may be warning boxes (by title) are shown.
  bool WaitForWarningBoxes(WindowSystem& windows, size_t count);

  // A window manager must be done with a closed window before its id is
  // shown again: openbox, when late, strips the state of the window that
  // has the id by then.
  bool WindowManagerLetGo(Window closed);

  std::unique_ptr<XServer> server_;
  std::unique_ptr<XClient> operator_, boxes_;
  TempFolder runtime_;
  std::list<Program> programs_;
};

}  // namespace trevik::test
