// F1 "Setting" opens the family chooser; a Load in the sheet renames the
// main window after the loaded file.
#include <gtest/gtest.h>

#include <QAction>
#include <QListWidget>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QPushButton>
#include <QTest>

#include <atomic>
#include <cstring>
#include <filesystem>

#include "app/core/console_links.h"
#include "app/main_frame.h"
#include "app/trevik_view.h"
#include "params/eep/eep_file.h"
#include "settings/sheet/property_sheet.h"
#include "tests/gui/gui_test_main.h"
#include "tests/gui/window_fixture.h"
#include "tests/sheet/sheet_gui_support.h"
#include "tests/support/test_support.h"

namespace trevik {
namespace {

TEST(SettingCommand, F1OpensTheChooserAndALoadKeepsTheStartupDocumentTitle) {
  test::Application();
  test::CapturedOutput output;
  test::TempFolder work;
  const QString previous = QDir::currentPath();
  QDir::setCurrent(QString::fromStdString(work.path()));
  const std::string saved426 = g_eepPath426;
  DeviceParamRecord record;
  std::memset(&record, 0, sizeof record);
  record.Pub1Option = '1';
  record.Pub1Blk = 0xFFFF;
  const std::string loaded = work.File("loaded426.eep");
  {
    // The file is written through a copy of the name, so `loaded` stays the exact path that the
    // sheet title and `g_eepPath426` are compared against below.
    std::string path = loaded;
    ASSERT_TRUE(WriteEepFile(path, record, 8));
  }
  // The frame starts with the 426 path on a file in the work folder, so its start-up title is
  // built from that file and not from `loaded`.
  g_eepPath426 = work.File("q426.eep");
  {
    CMainFrame frame(DefaultConsoleLinks());
    frame.show();
    test::WaitForIdentification(frame.View());
    const QString startupTitle = frame.windowTitle();
    bool chooserSeen = false;
    QString sheetTitle;
    // Each `WhenModal` handler is set up before the click, key or trigger that opens its dialog. A
    // modal dialog holds the call that opened it until it closes, so a handler set up afterwards
    // would come too late. The handlers nest in the order the dialogs appear: chooser, sheet, file
    // dialog.
    test::WhenModal<settings::CSelectDeviceDlg>([&](settings::CSelectDeviceDlg* chooser) {
      chooserSeen = true;
      test::WhenModal<settings::CQZTabDemoPropSheet>([&](settings::CQZTabDemoPropSheet* sheet) {
        test::WhenModal<QFileDialog>([&](QFileDialog* dialog) {
          dialog->selectFile(QString::fromStdString(loaded));
          QMetaObject::invokeMethod(dialog, "accept");
        });
        QTest::mouseClick(sheet->findChild<QPushButton*>("load"), Qt::LeftButton);
        // The title is read after Load and before Cancel. Cancel does not take back the path the
        // Load set, as the check on `g_eepPath426` shows.
        sheetTitle = sheet->windowTitle();
        QTest::mouseClick(sheet->findChild<QPushButton*>("cancel"), Qt::LeftButton);
      });
      // No key is pressed in the chooser, so OK opens the sheet of the family it first offers. Its
      // Load sets `g_eepPath426`.
      QTest::mouseClick(chooser->findChild<QPushButton*>("ok"), Qt::LeftButton);
    });
    // The whole chain of dialogs runs inside this call, so the flags and titles are set by the
    // time it returns.
    frame.Action("setting")->trigger();
    EXPECT_TRUE(chooserSeen);
    EXPECT_EQ(sheetTitle, "Device Parameters Setting ( loaded426.eep )");
    EXPECT_EQ(g_eepPath426, loaded);
    // The document title keeps the files the program started with.
    EXPECT_EQ(frame.windowTitle(), startupTitle);
    EXPECT_FALSE(frame.windowTitle().contains(QString::fromStdString(loaded)));
    // The frame is closed and destroyed inside its scope, before the global path and the current
    // folder are put back.
    frame.close();
  }
  g_eepPath426 = saved426;
  QDir::setCurrent(previous);
}

class SettingAfterStartTest : public test::WindowFixture {};

// Start rewrites the families' parameter files; a file named ".\q421.eep"
// keeps that name, so the sheet's title after the run shows it as before.
TEST_F(SettingAfterStartTest, AfterAStartTheSheetsTitleShowsTheFileAsItWasNamed) {
  WriteViewSettings(SixteenRowsWithCapacity());
  // The names are spelled with a leading ".\\". The run writes `q421.eep` into the work folder,
  // yet the globals must keep that spelling.
  g_eepPath426 = ".\\q426.eep";
  g_eepPath421 = ".\\q421.eep";
  g_eepPath427 = ".\\q427.eep";
  g_eepPathJQMUFD = ".\\jqm.eep";
  // The disks wait in their first phase until the test has seen the run.
  CMainFrame frame(HeldStart(PHASE_CHKBLK, 7));
  test::ShowActiveIdentified(frame);
  CTrevikView* view = frame.View();
  view->ProgressTimer().setInterval(1);
  // The result of `PressStart` is kept and the disks are released before it is asserted. A failed
  // press therefore still lets the held run go on instead of leaving the disks waiting.
  const ::testing::AssertionResult started = PressStart(frame);
  ReleaseStart();
  ASSERT_TRUE(started);
  ASSERT_TRUE(RunEnds(frame));
  ASSERT_TRUE(std::filesystem::exists(work_.File("q421.eep")));
  EXPECT_EQ(g_eepPath421, ".\\q421.eep");
  EXPECT_EQ(g_eepPath426, ".\\q426.eep");

  QString sheetTitle;
  test::WhenModal<settings::CSelectDeviceDlg>([&](settings::CSelectDeviceDlg* chooser) {
    test::WhenModal<settings::CQZTabDemoPropSheet>([&](settings::CQZTabDemoPropSheet* sheet) {
      sheetTitle = sheet->windowTitle();
      QTest::mouseClick(sheet->findChild<QPushButton*>("cancel"), Qt::LeftButton);
    });
    auto* families = chooser->findChild<QListWidget*>("families");
    // One Down from the chooser's first entry selects the family whose file is `g_eepPath421`.
    // Return confirms the choice in place of the OK button.
    QTest::keyClick(families, Qt::Key_Down);
    QTest::keyClick(families, Qt::Key_Return);
  });
  QTest::keyClick(&frame, Qt::Key_F1);
  EXPECT_EQ(sheetTitle, "Device Parameters Setting ( .\\q421.eep )");
  frame.close();
}

}  // namespace
}  // namespace trevik
