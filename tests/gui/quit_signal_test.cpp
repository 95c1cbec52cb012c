// SIGTERM, SIGINT and SIGHUP end the console as Exit (Ctrl+X) does: the
// running disks are stopped, "frm.set" is written and the companion is
// started with "/q", within a bounded time even when a disk never answers
// its command. Signals are real: raised in this process against a window
// in the middle of a Start, and sent to a console program of its own.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <QFile>
#include <QMessageBox>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>
#include <QTimer>
#include <QTreeWidgetItem>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

#include "app/core/view_settings.h"
#include "app/main_frame.h"
#include "app/quit_on_signal.h"
#include "app/trevik_view.h"
#include "tests/gui/window_fixture.h"

namespace trevik {
namespace {

const int kQuitSignals[] = {SIGTERM, SIGINT, SIGHUP};

// A program that appends "<argument count>|<arguments>" to `path`.log.
void FakeCompanion(const std::string& path) {
  std::ofstream(path) << "#!/bin/sh\necho \"$#|$*\" >> \"" << path << ".log\"\n";
  std::filesystem::permissions(path, std::filesystem::perms::owner_all);
}

QStringList Lines(const std::string& path) {
  QFile file(QString::fromStdString(path));
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
}

QStringList WaitForLines(const std::string& path, int count) {
  QStringList lines;
  for (int i = 0; i < 2000 && (lines = Lines(path)).size() < count; ++i) QTest::qWait(10);
  return lines;
}

class QuitSignalTest : public test::WindowFixture {
 protected:
  void SetUp() override {
    WindowFixture::SetUp();
    FakeCompanion(work_.File("vantrel"));
  }
  void TearDown() override {
    ForgetTheClosedRun();
    WindowFixture::TearDown();
  }
};

TEST_F(QuitSignalTest, EachSignalClosesTheWindowAsExitDoes) {
  for (int signal : kQuitSignals) {
    SCOPED_TRACE(strsignal(signal));
    std::filesystem::remove(work_.File("frm.set"));
    std::filesystem::remove(work_.File("vantrel.log"));
    CMainFrame frame(DefaultConsoleLinks());
    CQuitOnSignal quitOnSignal;
    quitOnSignal.SetFrame(&frame);
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    test::WaitForIdentification(frame.View());

    ASSERT_EQ(raise(signal), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !frame.isVisible(); }, 20000));
    EXPECT_TRUE(LoadViewSettings(work_.File("frm.set")).has_value());
    EXPECT_EQ(WaitForLines(work_.File("vantrel.log"), 1), QStringList{"1|/q"});
  }
}

TEST_F(QuitSignalTest, ASignalDuringAStartStopsTheDisksAndAnswersAnOpenMessage) {
  // Every disk's worker stays in its "command" until the test lets it go,
  // the stop flag or not: a disk that never answers.
  static std::atomic<int> ended{0};
  ended = 0;
  ConsoleLinks links = DefaultConsoleLinks();
  links.bodies.start = [](DeviceRecord&) { ++ended; };
  CMainFrame frame(HeldStart(PHASE_CHKBLK, 3, std::move(links)));
  CQuitOnSignal quitOnSignal;
  quitOnSignal.SetFrame(&frame);
  frame.View()->Core().SetWorkerStopWait(300);
  frame.View()->ProgressTimer().setInterval(1);
  test::ShowActiveIdentified(frame);
  CTrevikView* view = frame.View();

  ASSERT_TRUE(PressStart(frame));
  ASSERT_TRUE(QTest::qWaitFor([&] { return view->PortItem(3)->text(1) == "Chkblk 3%"; }, 20000));

  // The signal comes while a message waits for the operator.
  bool boxShown = false, boxAnswered = false;
  QTimer::singleShot(0, &frame, [&] {
    QTimer::singleShot(100, [&] {
      boxShown = QApplication::activeModalWidget() != nullptr;
      EXPECT_EQ(raise(SIGTERM), 0);
    });
    QMessageBox::warning(&frame, "Trevik", "a message of the run");
    boxAnswered = true;
  });
  // The workers never end: the window closes only because the stop wait
  // is bounded.
  EXPECT_TRUE(QTest::qWaitFor([&] { return !frame.isVisible(); }, 20000));
  EXPECT_TRUE(boxShown);
  EXPECT_TRUE(boxAnswered);
  EXPECT_EQ(g_stopFlag.load(), 1) << "the disks were told to stop";
  EXPECT_EQ(g_workersLeftAtShutdown, 4) << "each held disk is left to the end of the process";
  EXPECT_TRUE(LoadViewSettings(work_.File("frm.set")).has_value());
  EXPECT_EQ(WaitForLines(work_.File("vantrel.log"), 1), QStringList{"1|/q"});

  ReleaseStart();
  EXPECT_TRUE(QTest::qWaitFor([] { return ended == 4; }, 20000));
}

TEST_F(QuitSignalTest, ASignalWhileADiskHangsInItsIdentificationClosesWithinTheStopWait) {
  // Once `hang` is set, every identification stays in its "command" until
  // the test lets it go (or long after the stop wait): a disk that never
  // answers.
  static std::atomic<bool> hang{false};
  static std::atomic<bool> release{false};
  static std::atomic<int> held{0};
  static std::atomic<int> inside{0};
  hang = release = false;
  held = inside = 0;
  auto alive = std::make_shared<int>();
  const std::weak_ptr<int> threadsHoldLinks = alive;
  ConsoleLinks links = DefaultConsoleLinks();
  links.identify = [identify = links.identify, alive = std::move(alive)](DeviceRecord& record) {
    if (hang) {
      ++held;
      ++inside;
      for (int i = 0; i < 30000 && !release; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      --inside;
    }
    identify(record);
  };
  {
    CMainFrame frame(std::move(links));
    CQuitOnSignal quitOnSignal;
    quitOnSignal.SetFrame(&frame);
    frame.View()->Core().SetWorkerStopWait(300);
    test::ShowActiveIdentified(frame);
    CTrevikView* view = frame.View();
    hang = true;
    QTest::keyClick(&frame, Qt::Key_F5);
    ASSERT_TRUE(QTest::qWaitFor([] { return held == 4; }, 20000)) << "F5 identified no disk";
    QTest::keyClick(&frame, Qt::Key_Space);
    ASSERT_TRUE(view->Core().Identifying());

    ASSERT_EQ(raise(SIGTERM), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !frame.isVisible(); }, 20000));
    EXPECT_EQ(inside, 4) << "the window waited for the identifications";
    EXPECT_EQ(g_identificationsLeftAtShutdown, 4);
    EXPECT_TRUE(LoadViewSettings(work_.File("frm.set")).has_value());
    EXPECT_EQ(WaitForLines(work_.File("vantrel.log"), 1), QStringList{"1|/q"});
  }
  // The window is gone; the threads end on their own.
  release = true;
  EXPECT_TRUE(QTest::qWaitFor([&] { return threadsHoldLinks.expired(); }, 20000)) << "an identification did not end";
  QTest::qWait(10);  // anything posted to the window would run now
  g_identificationsLeftAtShutdown = 0;
}

// The console program itself, copied beside a fake companion so that what
// it tells the companion can be seen.
class QuitSignalProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    namespace fs = std::filesystem;
    fs::copy_file(TREVIK_PROGRAM_PATH, folder_.File("trevik"));
    fs::copy_file(TREVIK_EMULATOR_PATH, folder_.File(fs::path(TREVIK_EMULATOR_PATH).filename().string()));
    FakeCompanion(folder_.File("vantrel"));
  }

  // Starts the console (on the rig file `rig`, or on the built-in rig),
  // sends it `signal` once it is up, and expects it to end as its own exit
  // does: "frm.set" written and the companion told to quit.
  void EndBySignal(int signal, const std::string& rig = "") {
    std::filesystem::remove(folder_.File("frm.set"));
    std::filesystem::remove(folder_.File("vantrel.log"));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_RUNTIME_DIR", QString::fromStdString(runtime_.path()));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.remove("TREVIK_DEBUG_LOG");
    if (rig.empty()) env.remove("TREVIK_RIG");
    else env.insert("TREVIK_RIG", QString::fromStdString(rig));
    env.insert("XDG_CONFIG_HOME", QString::fromStdString(profile_.path()));
    QProcess console;
    console.setProcessEnvironment(env);
    console.setWorkingDirectory(QString::fromStdString(folder_.path()));
    console.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    console.start(QString::fromStdString(folder_.File("trevik")), {});
    ASSERT_TRUE(console.waitForStarted(5000));
    // Up once it has started its companion; the signal may come before its
    // window is there.
    ASSERT_EQ(WaitForLines(folder_.File("vantrel.log"), 1), QStringList{"0|"});
    QTest::qWait(300);

    ASSERT_EQ(kill(static_cast<pid_t>(console.processId()), signal), 0);
    ASSERT_TRUE(console.waitForFinished(30000)) << "the console did not end";
    EXPECT_EQ(console.exitStatus(), QProcess::NormalExit) << "ended by the signal itself";
    EXPECT_EQ(console.exitCode(), 0);
    EXPECT_TRUE(LoadViewSettings(folder_.File("frm.set")).has_value());
    EXPECT_EQ(WaitForLines(folder_.File("vantrel.log"), 2), (QStringList{"0|", "1|/q"}));
  }

  test::TempFolder folder_;
  test::TempFolder runtime_;
  test::TempFolder profile_;
};

TEST_F(QuitSignalProgramTest, EachSignalEndsTheProgramWithItsSettingsWrittenAndTheCompanionTold) {
  for (int signal : kQuitSignals) {
    SCOPED_TRACE(strsignal(signal));
    EndBySignal(signal);
  }
}

TEST_F(QuitSignalProgramTest, ADiskThatNeverAnswersItsIdentificationHoldsNoSignalBack) {
  // Every command of the disk is answered ten seconds late: its first
  // identification, a minute of such commands, is under way whenever the
  // signal comes, and ends long after the test's limit.
  std::ofstream(folder_.File("rig.ini")) << "[port 0]\ncontroller = QD21\nfault = slow ms=10000\n";
  EndBySignal(SIGTERM, folder_.File("rig.ini"));
}

}  // namespace
}  // namespace trevik
