/*
 * Starts and watches the programs a desktop test runs, and parses what Vantrel's trace says. Each
 * `Program` is a `QProcess` with stdout and stderr merged, and all it has written so far is kept
 * in `output`. The wait and parse helpers always search that whole buffer, so a caller passes an
 * offset when only newer text should count. `Open` must come first: it brings up the X server and
 * both clients, and `display()` is empty until it has. `Start` and the program launchers that call
 * it point every child at that display and at the test's runtime folder, and `TearDown` kills
 * whatever is still running.
 */
#include "tests/dismisser/vantrel_desktop.h"

#include <signal.h>
#include <sys/prctl.h>

#include <chrono>
#include <cstdio>

namespace trevik::test {

bool Program::WaitForOutput(const QByteArray& text, int count) {
  // Counts matches over the whole buffer, so text read before this call counts toward `count`. The
  // loop polls in steps of up to 100 ms until `kPatience` runs out.
  for (auto deadline = std::chrono::steady_clock::now() + kPatience; std::chrono::steady_clock::now() < deadline;) {
    output += process->readAll();
    if (output.count(text) >= count) return true;
    if (process->state() == QProcess::NotRunning) break;
    process->waitForReadyRead(100);
  }
  // A program that exits breaks the loop, and this last read keeps what it wrote just before
  // exiting.
  output += process->readAll();
  return output.count(text) >= count;
}

bool Program::Finished() {
  const bool done = process->waitForFinished(kPatience.count());
  output += process->readAll();
  return done;
}

qsizetype Program::Read() {
  // Keeps draining until 1 ms passes with nothing new to read.
  while (process->waitForReadyRead(1)) {
  }
  output += process->readAll();
  return output.size();
}

int Program::Looks() {
  Read();
  // Each line ending in " done" counts as one look, across everything read so far.
  return static_cast<int>(output.count(" done\n"));
}

TracedPress WaitForPress(Program& vantrel, qsizetype from, Window window) {
  // A window of 0x2a gives "window 0x2a pressed (", with the id in lowercase hex.
  const QByteArray pressed = QByteArray("window 0x") + QByteArray::number(qulonglong(window), 16) + " pressed (";
  TracedPress press;
  WaitFor([&] {
    vantrel.Read();
    const qsizetype at = vantrel.output.indexOf(pressed, from);
    if (at < 0) return false;
    // With no newline before the match, lastIndexOf gives -1, so the scan starts at offset 0. If
    // the line does not start with the "look" prefix, `look` stays 0.
    const qsizetype line = vantrel.output.lastIndexOf('\n', at) + 1;
    std::sscanf(vantrel.output.constData() + line, "Vantrel: look %d:", &press.look);
    // The press count is the number right after the "(".
    std::sscanf(vantrel.output.constData() + at + pressed.size(), "%d", &press.presses);
    return true;
  });
  return press;
}

Window ShownWindow(const Program& program) {
  unsigned long id = 0;
  const qsizetype at = program.output.indexOf("shown 0x");
  // Only the first "shown 0x" in the output is read.
  if (at < 0 || std::sscanf(program.output.constData() + at, "shown 0x%lx", &id) != 1) return 0;
  return static_cast<Window>(id);
}

void DesktopTest::Open(XServerOptions options) {
  server_ = std::make_unique<XServer>(options);
  ASSERT_TRUE(server_->ok()) << server_->error();
  operator_ = std::make_unique<XClient>(display());
  boxes_ = std::make_unique<XClient>(display());
  ASSERT_TRUE(operator_->display() && boxes_->display());
}

void DesktopTest::TearDown() {
  for (Program& program : programs_) {
    program.process->kill();
    // Each program is killed, then given up to 5 s to exit, so none outlives its test.
    program.process->waitForFinished(5000);
  }
}

std::unique_ptr<WindowSystem> DesktopTest::Windows() {
  std::string error;
  auto windows = OpenWindowSystem(error, display().c_str());
  EXPECT_TRUE(windows) << error;
  return windows;
}

Window DesktopTest::OperatorWindow() {
  const Window window = operator_->Plain("Operator", 0, 0, 500, 400);
  operator_->Focus(window);
  EXPECT_TRUE(operator_->WaitForFocus(window));
  return window;
}

QProcessEnvironment DesktopTest::Environment() {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("DISPLAY", QString::fromStdString(display()));
  env.insert("XDG_RUNTIME_DIR", QString::fromStdString(runtime_.path()));
  env.insert("TMPDIR", QString::fromStdString(runtime_.path()));
  env.insert("QT_QPA_PLATFORM", "xcb");
  env.insert("VANTREL_TRACE", "1");
  // Qt's X11 keyboard library reads its strings past their end with
  // strndup, which the strict string checks of a sanitizer build report;
  // the programs under test run without those checks.
  QString sanitizer = env.value("ASAN_OPTIONS");
  if (!sanitizer.isEmpty())
    env.insert("ASAN_OPTIONS", sanitizer.replace("strict_string_checks=1", "strict_string_checks=0"));
  return env;
}

Program& DesktopTest::Start(const QString& program, const QStringList& arguments, const QProcessEnvironment& env) {
  // A std::list never moves its elements, so the references handed back stay valid as more
  // programs start.
  Program& started = programs_.emplace_back();
  started.process->setProcessEnvironment(env);
  started.process->setProcessChannelMode(QProcess::MergedChannels);
  // Killed with the test's process should that end first (killed at its
  // time limit, or crashed): no box or copy of Vantrel outlives the test.
  started.process->setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGKILL); });
  started.process->start(program, arguments);
  EXPECT_TRUE(started.process->waitForStarted(5000));
  return started;
}

Program& DesktopTest::Vantrel(const QStringList& arguments) {
  return Start(TREVIK_VANTREL_PATH, arguments, Environment());
}

Program& DesktopTest::RunningVantrel() {
  Program& vantrel = Vantrel();
  EXPECT_TRUE(vantrel.WaitForOutput("done")) << vantrel.output.constData();
  return vantrel;
}

Program& DesktopTest::QtDialog(const char* title, const char* modality) {
  return Start(TREVIK_DIALOG_FIXTURE, {QString::fromUtf8(title), modality}, Environment());
}

Program& DesktopTest::XlibBoxProgram(BoxKind kind) {
  return Start(TREVIK_XLIB_BOX_FIXTURE, {Name(kind)}, Environment());
}

bool DesktopTest::WaitForWarningBoxes(WindowSystem& windows, size_t count) {
  return WaitFor([&] {
    size_t boxes = 0;
    for (const TopLevelWindow& window : windows.TopLevelWindows())
      if (window.viewable && windows.Title(window.id).find("nsafe") != std::string::npos) ++boxes;
    return boxes >= count;
  });
}

bool DesktopTest::WindowManagerLetGo(Window closed) {
  // On a bare server no window manager holds the window, so there is nothing to wait for.
  return !managed() || WaitFor([&] { return !operator_->InClientList(closed); });
}

}  // namespace trevik::test
