// Start-up and shutdown with fake companion and installer programs in the
// program's folder; each records its working folder and arguments.
#include <gtest/gtest.h>

#include <QAction>
#include <QFile>
#include <QSettings>
#include <QTest>
#include <filesystem>
#include <fstream>

#include "app/main_frame.h"
#include "app/trevik_app.h"
#include "app/trevik_view.h"
#include "shared/platform/atomic_file.h"
#include "tests/gui/window_fixture.h"
#include "tests/support/pipe_watchdog.h"

namespace trevik {
namespace {

class StartUpTest : public test::WindowFixture {
 protected:
  void SetUp() override {
    WindowFixture::SetUp();
    std::filesystem::create_directories(work_.File("Kitsdir"));
    std::filesystem::create_directories(cwd_.File("."));
    QDir::setCurrent(QString::fromStdString(cwd_.path()));
  }

  // A program that appends "<working folder>|<argument count>|<arguments>".
  void FakeProgram(const std::string& path, const std::string& sleep = "") {
    std::ofstream(path) << "#!/bin/sh\n" << sleep << "echo \"$(pwd)|$#|$*\" >> \"" << path << ".log\"\n";
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
  }
  void FakeCompanion() { FakeProgram(work_.File("vantrel")); }
  void FakeInstaller() { FakeProgram(work_.File("Kitsdir/Qenset"), "sleep 0.3\n"); }
  void WindowsWithStorageDriver() {
    std::filesystem::create_directories(windows_.File("inf"));
    std::ofstream(windows_.File("inf/usbstor.inf")) << "";
    QSettings().setValue("Settings/WindowsFolder", QString::fromStdString(windows_.path()));
  }

  static QStringList Lines(const std::string& log) {
    QFile file(QString::fromStdString(log));
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
  }
  // Waits for a detached program's record.
  static QStringList WaitForLines(const std::string& log, int count) {
    QStringList lines;
    for (int i = 0; i < 500 && (lines = Lines(log)).size() < count; ++i) QTest::qWait(10);
    return lines;
  }
  QString Cwd() const { return QString::fromStdString(std::filesystem::canonical(cwd_.path()).string()); }
  QString Kitsdir() const {
    return QString::fromStdString(std::filesystem::canonical(work_.File("Kitsdir")).string());
  }

  test::TempFolder cwd_;
  test::TempFolder windows_;
};

TEST_F(StartUpTest, TheCompanionStartsAndQuitsAndTheInstallerIsWaitedForInKitsdir) {
  FakeCompanion();
  // The installer puts "eeprom.ini" in place as the last thing it does, a
  // while after it started: start-up reads the file's path only when it
  // waited for the installer's end before it went on.
  const std::string installed = work_.File("installed.eep");
  FakeProgram(work_.File("Kitsdir/Qenset"), "sleep 0.3\nprintf 'QD426:" + installed + "\\r\\n' > ../eeprom.ini\n");
  WindowsWithStorageDriver();
  CTrevikApp app;
  std::unique_ptr<CMainFrame> frame = app.InitInstance({});
  ASSERT_TRUE(frame);
  EXPECT_TRUE(frame->isVisible());
  EXPECT_EQ(Lines(work_.File("Kitsdir/Qenset.log")), QStringList{Kitsdir() + "|0|"});
  EXPECT_EQ(g_eepPath426, installed) << "start-up went on before the installer ended";
  EXPECT_EQ(WaitForLines(work_.File("vantrel.log"), 1), QStringList{Cwd() + "|0|"});
  EXPECT_TRUE(std::find(output_.messages.begin(), output_.messages.end(), kCompanionMissing) == output_.messages.end());

  frame->close();
  EXPECT_EQ(WaitForLines(work_.File("vantrel.log"), 2), (QStringList{Cwd() + "|0|", Cwd() + "|1|/q"}));
  EXPECT_TRUE(QFile::exists(QString::fromStdString(work_.File("frm.set"))));
  EXPECT_EQ(Lines(work_.File("Kitsdir/Qenset.log")).size(), 1);  // no uninstall asked
}

TEST_F(StartUpTest, AMissingCompanionIsToldAndWithoutStorageDriverTheUninstallRuns) {
  FakeInstaller();
  CTrevikApp app;
  std::unique_ptr<CMainFrame> frame = app.InitInstance({});
  ASSERT_TRUE(frame);
  ASSERT_FALSE(output_.messages.empty());
  EXPECT_EQ(output_.messages.front(), kCompanionMissing);
  EXPECT_TRUE(Lines(work_.File("Kitsdir/Qenset.log")).isEmpty());  // no usbstor.inf: no installer at start

  frame->Action("uninstallDriver")->trigger();
  frame->close();
  EXPECT_EQ(WaitForLines(work_.File("Kitsdir/Qenset.log"), 1), QStringList{Cwd() + "|1|-u"});
  EXPECT_EQ(LoadViewSettings(work_.File("frm.set"))->driverUninstall, 1);
}

TEST_F(StartUpTest, AnUncreatableSettingsFileSkipsTheUninstall) {
  FakeCompanion();
  FakeInstaller();
  // The file stands for one on a file system where nothing can be created,
  // whoever runs the test.
  std::filesystem::create_symlink("/proc/version", work_.File("frm.set"));
  CTrevikApp app;
  std::unique_ptr<CMainFrame> frame = app.InitInstance({});
  ASSERT_TRUE(frame);
  frame->Action("uninstallDriver")->trigger();
  frame->close();
  WaitForLines(work_.File("vantrel.log"), 2);
  ASSERT_FALSE(output_.messages.empty());
  const std::string& told = output_.messages.back();
  EXPECT_TRUE(told.starts_with("Creat filehandle fail (" + work_.File("frm.set") + ": ")) << told;
  EXPECT_TRUE(told.ends_with("), the UI settings of this session are not saved !!")) << told;
  QTest::qWait(300);
  EXPECT_TRUE(Lines(work_.File("Kitsdir/Qenset.log")).isEmpty());
}

TEST_F(StartUpTest, AFailedWriteIsToldKeepsTheOldFileAndTheUninstallStillRuns) {
  FakeInstaller();
  ViewSettings kept;
  kept.maxDevicesCode = 3;
  WriteViewSettings(kept);
  CTrevikApp app;
  std::unique_ptr<CMainFrame> frame = app.InitInstance({});
  ASSERT_TRUE(frame);
  frame->Action("uninstallDriver")->trigger();
  SetWriteCallForTesting([](int, const void*, size_t) -> long {
    errno = ENOSPC;
    return -1;
  });
  frame->close();
  SetWriteCallForTesting({});
  EXPECT_EQ(output_.messages.back(),
            "Write UI setting file fail (" + work_.File("frm.set") +
                ": No space left on device), the UI settings of this session are not saved !!");
  EXPECT_EQ(LoadViewSettings(work_.File("frm.set")), kept);
  EXPECT_EQ(WaitForLines(work_.File("Kitsdir/Qenset.log"), 1), QStringList{Cwd() + "|1|-u"});
}

// A settings file that cannot be read (a folder, a file longer than the
// program ever writes) is named at start-up with what that means for the
// session, the window runs on the defaults, and the file is left as it is at
// the end, changes of the view or not.
TEST_F(StartUpTest, AnUnreadableSettingsFileIsNamedAndKeptAndTheUninstallStillRuns) {
  FakeInstaller();
  const std::string path = work_.File("frm.set");
  const std::string longer = "Device:3\r\n" + std::string(5000, 'x');
  const struct {
    const char* name;
    const char* reason;
  } cases[] = {{"folder", "a folder, not a file"}, {"longer file", "larger than 4096 bytes"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(path);
    std::filesystem::remove(work_.File("Kitsdir/Qenset.log"));
    if (std::string(c.name) == "folder") {
      std::filesystem::create_directories(path + "/inside");
    } else {
      std::ofstream(path, std::ios::binary) << longer;
    }
    output_.messages.clear();
    CTrevikApp app;
    std::unique_ptr<CMainFrame> frame = app.InitInstance({});
    ASSERT_TRUE(frame);
    const std::string told = "Read UI setting file fail (" + path + ": " + c.reason +
                             "), application uses default UI and keeps the file: the UI settings of this session "
                             "are not saved until it is removed or replaced !!";
    EXPECT_EQ(std::count(output_.messages.begin(), output_.messages.end(), told), 1) << output_.messages.front();
    frame->Action("uninstallDriver")->trigger();
    frame->close();
    EXPECT_EQ(output_.messages.back(), told);  // nothing written, so no write failure either
    if (std::string(c.name) == "folder") {
      EXPECT_TRUE(std::filesystem::is_directory(path + "/inside"));
    } else {
      std::ifstream in(path, std::ios::binary);
      EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), longer);
    }
    EXPECT_EQ(WaitForLines(work_.File("Kitsdir/Qenset.log"), 1), QStringList{Cwd() + "|1|-u"});
  }
}

// A folder or a pipe in the command-line file's place ends the program as a
// missing file does, and the pipe is not waited on.
TEST_F(StartUpTest, ACommandLineFolderOrPipeEndsTheProgramAsAMissingFileDoes) {
  FakeCompanion();
  std::filesystem::create_directories(work_.File("folder.eep"));
  ASSERT_TRUE(test::MakePipe(work_.File("pipe.eep")));
  for (const char* name : {"folder.eep", "pipe.eep"}) {
    SCOPED_TRACE(name);
    output_.messages.clear();
    CTrevikApp app;
    std::unique_ptr<CMainFrame> frame;
    EXPECT_TRUE(test::EndsWithoutWaitingOnPipe(work_.File("pipe.eep"),
                                               [&] { frame = app.InitInstance({work_.File(name)}); }));
    EXPECT_FALSE(frame);
    ASSERT_FALSE(output_.messages.empty());
    EXPECT_EQ(output_.messages.back(), "Cannot open the file " + work_.File(name) + ".");
  }
  QStringList started = WaitForLines(work_.File("vantrel.log"), 4);
  EXPECT_EQ(started.filter("|1|/q").size(), 2);  // each start told the companion to quit
}

TEST_F(StartUpTest, ACommandLineFileThatCannotBeOpenedEndsTheProgramAfterTheCompanionQuits) {
  FakeCompanion();
  ViewSettings kept;
  kept.maxDevicesCode = 3;
  WriteViewSettings(kept);
  CTrevikApp app;
  std::unique_ptr<CMainFrame> frame = app.InitInstance({work_.File("missing.eep")});
  EXPECT_FALSE(frame);
  ASSERT_FALSE(output_.messages.empty());
  EXPECT_EQ(output_.messages.back(), "Cannot open the file " + work_.File("missing.eep") + ".");
  // Both starts are detached, so their records may come in either order.
  QStringList started = WaitForLines(work_.File("vantrel.log"), 2);
  started.sort();
  EXPECT_EQ(started, (QStringList{Cwd() + "|0|", Cwd() + "|1|/q"}));
  EXPECT_EQ(LoadViewSettings(work_.File("frm.set"))->maxDevicesCode, 3);  // the operator's settings stay
}

}  // namespace
}  // namespace trevik
