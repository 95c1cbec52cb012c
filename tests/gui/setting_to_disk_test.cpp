// An operator's round: F1, the QD427 sheet edited by keys and clicks, Save
// as and OK, then Start on the emulated rig; the disk then reports what
// the sheet set, read back from the emulated disk.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QTreeWidget>

#include <cstring>
#include <fstream>
#include <iterator>

#include "app/core/console_links.h"
#include "app/main_frame.h"
#include "app/trevik_view.h"
#include "devlink/device_record.h"
#include "params/device_param_record.h"
#include "params/eep/eep_file.h"
#include "settings/sheet/flat_tab_ctrl.h"
#include "settings/sheet/property_sheet.h"
#include "settings/sheet/shortcut_dialogs.h"
#include "tests/gui/gui_test_main.h"
#include "tests/sheet/sheet_gui_support.h"
#include "tests/gui/window_fixture.h"
#include "tests/support/emulator_fixture.h"
#include "tests/support/test_support.h"

namespace trevik {
namespace {

// Reads the file as raw bytes and gives an empty string for a file that cannot be opened. The
// saved copies are compared byte for byte with it.
std::string ReadWhole(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), {}};
}

// The text is replaced as an operator would do it: select all, Delete, then typed keys. The edit's
// own key handling shapes what is stored. A failed assert here ends only this helper, not the
// test.
void Type(QWidget* page, const char* name, const QString& text) {
  auto* edit = page->findChild<QLineEdit*>(name);
  ASSERT_TRUE(edit) << name;
  edit->selectAll();
  QTest::keyClick(edit, Qt::Key_Delete);
  QTest::keyClicks(edit, text);
}

// Switches pages by a mouse click on the middle of the tab, as an operator would, rather than by
// setting the index.
void ClickTab(settings::CQZTabDemoPropSheet* sheet, int index) {
  QTest::mouseClick(sheet->TabBar(), Qt::LeftButton, {}, sheet->TabBar()->tabRect(index).center());
}

TEST(SettingToDisk, WhatTheSheetSavedIsWhatTheDiskGets) {
  test::Application();
  test::CapturedOutput output;
  test::TempFolder work;
  test::EmulatorFixture emu("[port 0]\ncontroller = QD21\npreset = large64\n");
  ASSERT_TRUE(emu.ok()) << emu.error();
  const QString previous = QDir::currentPath();
  QDir::setCurrent(QString::fromStdString(work.path()));
  // All four records are zeroed so that no earlier test's values carry over. Only the 427 record
  // is then filled from the shipped default file, and `ReadEepFile` must return 1.
  for (DeviceParamRecord* p : {&g_param426, &g_param421, &g_param427, &g_paramJQMUFD}) std::memset(p, 0, sizeof *p);
  g_eepPath426 = work.File("q426.eep");
  g_eepPath421 = work.File("q421.eep");
  g_eepPathJQMUFD = work.File("jqm.eep");
  g_eepPath427 = work.File("q427.eep");
  {
    std::ofstream(g_eepPath427, std::ios::binary) << ReadWhole(TREVIK_TEST_SOURCE_DIR "/../res/work/defq27.eep");
  }
  ASSERT_EQ(ReadEepFile(g_eepPath427, g_param427), 1);
  g_eepDefaults427 = false;
  // The name has no suffix. The save dialog's default suffix "eep" makes the file "saved
  // copy.eep", which is the name read back after the round.
  const std::string saved = work.File("saved copy");

  CMainFrame frame(DefaultConsoleLinks());
  frame.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
  test::WaitForIdentification(frame.View());
  bool sheetSeen = false;
  test::WhenModal<settings::CSelectDeviceDlg>([&](settings::CSelectDeviceDlg* chooser) {
    auto* list = chooser->findChild<QListWidget*>("families");
    // Two Downs from the first entry select the QD427 family, whose sheet writes `g_eepPath427`.
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Down);
    test::WhenModal<settings::CQZTabDemoPropSheet>([&](settings::CQZTabDemoPropSheet* sheet) {
      sheetSeen = true;
      QWidget* vendor = sheet->Page(0);
      Type(vendor, "VID", "12a4");
      // The typed PID has three digits. The file holds it as "0BcD" and the disk reports 0x0BCD,
      // so it is padded to four digits with its letter case kept.
      Type(vendor, "PID", "BcD");
      Type(vendor, "VendorName", "ACME");
      Type(vendor, "ProductName", "Stick 427");
      Type(vendor, "Revision", "2.1");
      ClickTab(sheet, 2);
      QWidget* partition = sheet->Page(2);
      auto* sec = partition->findChild<QCheckBox*>("sec");
      // The click lands 8 pixels in at mid-height, on the box rather than the label.
      QTest::mouseClick(sec, Qt::LeftButton, {}, QPoint(8, sec->height() / 2));
      Type(partition, "pub1Size", "20");
      Type(partition, "password", "pw");
      // Save as, then no shortcut; then OK writes the current file.
      test::WhenModal<QFileDialog>([&](QFileDialog* dialog) {
        // The shortcut offer appears only after a file is chosen, so its handler is set up inside
        // the file dialog's handler; rejecting it creates no shortcut.
        test::WhenModal<settings::CCreateShortcutDlg>([](settings::CCreateShortcutDlg* offer) { offer->reject(); });
        // A save dialog that asks before replacing a file.
        EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
        EXPECT_FALSE(dialog->testOption(QFileDialog::DontConfirmOverwrite));
        EXPECT_EQ(dialog->defaultSuffix(), "eep");
        dialog->selectFile(QString::fromStdString(saved));
        QMetaObject::invokeMethod(dialog, "accept");
      });
      // Save as writes the copy, then OK writes the current file. The byte comparison below
      // requires the two to match.
      QTest::mouseClick(sheet->findChild<QPushButton*>("saveAs"), Qt::LeftButton);
      QTest::mouseClick(sheet->findChild<QPushButton*>("ok"), Qt::LeftButton);
    });
    QTest::keyClick(list, Qt::Key_Return);
  });
  QTest::keyClick(&frame, Qt::Key_F1);
  ASSERT_TRUE(sheetSeen);
  // No message was shown during the whole round.
  EXPECT_TRUE(output.messages.empty()) << output.messages.front();
  ASSERT_EQ(ReadWhole(saved + ".eep"), ReadWhole(g_eepPath427));
  EXPECT_NE(ReadWhole(g_eepPath427).find("\r\nVID:12a4\r\nPID:0BcD\r\n"), std::string::npos);

  CTrevikView* view = frame.View();
  view->ProgressTimer().setInterval(1);
  frame.Action("start")->trigger();
  test::WaitForIdentification(view);
  // Waits at most about 20000 one-millisecond turns for the progress timer to stop, which marks
  // the end of the run.
  for (int i = 0; i < 20000 && view->ProgressTimer().isActive(); ++i) QTest::qWait(1);
  ASSERT_FALSE(view->ProgressTimer().isActive()) << "the run did not end";
  EXPECT_EQ(view->PortItem(0)->text(1), "OK");
  // Only a fresh identification fills `g_deviceList[0]` with what the run wrote to the disk.
  frame.Action("refresh")->trigger();  // the disk identifies itself anew
  test::WaitForIdentification(view);

  const DeviceRecord& disk = *g_deviceList[0];
  EXPECT_EQ(disk.vid, 0x12A4);
  EXPECT_EQ(disk.pid, 0x0BCD);
  // The vendor and product names are fixed fields of 8 and 16 bytes, padded with spaces.
  EXPECT_EQ(std::string(disk.vendorId, 8), "ACME    ");
  EXPECT_EQ(std::string(disk.productId, 16), "Stick 427       ");
  // Public Area I (LUN 0) is the 20 MB asked for, the Security Area after it.
  EXPECT_GT(disk.capacity, 18u * 2048);
  EXPECT_LE(disk.capacity, 20u * 2048);
  const std::vector<uint8_t> mbr = emu.ReadSectors(0, 0, 1);
  ASSERT_EQ(mbr.size(), 512u);
  // The first sector ends with the 0x55 0xAA boot signature, which shows a partition table was
  // written.
  EXPECT_EQ(mbr[510], 0x55);
  EXPECT_EQ(mbr[511], 0xAA);
  frame.close();
  QDir::setCurrent(previous);
}

}  // namespace
}  // namespace trevik
