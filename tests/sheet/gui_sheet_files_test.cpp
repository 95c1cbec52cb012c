// The family sheets with their real pages, driven offscreen by mouse and
// keys: what Load, Save as, OK and CANCEL leave in the family's record, its
// flags and the parameter files, read back byte for byte.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <filesystem>

#include "params/eep/eep_file.h"
#include "settings/sheet/flat_tab_ctrl.h"
#include "settings/sheet/property_sheet.h"
#include "tests/sheet/sheet_gui_support.h"
#include "tests/sheet/sheet_test_files.h"
#include "tests/support/test_support.h"

namespace trevik::settings {
namespace {

class SheetFilesTest : public ::testing::Test {
 protected:
  void SetUp() override { test::SheetApplication(); }

  static QPushButton* Button(QWidget* sheet, const char* name) { return sheet->findChild<QPushButton*>(name); }
  static void Click(QWidget* sheet, const char* name) { QTest::mouseClick(Button(sheet, name), Qt::LeftButton); }
  static void ClickTab(CQZTabDemoPropSheet& sheet, int index) {
    QTest::mouseClick(sheet.TabBar(), Qt::LeftButton, {}, sheet.TabBar()->tabRect(index).center());
  }

  // Opens the family's sheet as a fresh install does (its file not read)
  // and presses OK: the file then holds the built-in defaults of every page.
  std::string DefaultsFile(const SheetFamily& family, const std::string& path) {
    test::SetUnread(family, path);
    CQZTabDemoPropSheet sheet(family, prompter, FamilyPageMaker(), {});
    sheet.show();
    Click(&sheet, "ok");
    output.messages.clear();
    return test::ReadText(path);
  }

  test::FamilyGlobals globals;
  test::CapturedOutput output;
  test::TempFolder folder;
  test::ScriptedPrompter prompter;
};

// A fresh install without the family's file: Save as to a new file, then
// CANCEL. The sheet opened with nothing read, so CANCEL leaves nothing
// read: the flag that keeps Start from producing disks stays set, and the
// next sheet shows the built-in defaults again.
TEST_F(SheetFilesTest, CancelAfterSaveAsKeepsAFamilyWhoseFileWasNotReadUnread) {
  const SheetFamily& family = test::Sheet(FAMILY_421);
  test::SetUnread(family, folder.File("defq21.eep"));
  {
    CQZTabDemoPropSheet sheet(family, prompter, FamilyPageMaker(), {});
    sheet.show();
    prompter.files = {folder.File("line 1")};
    Click(&sheet, "saveAs");
    ASSERT_TRUE(std::filesystem::exists(folder.File("line 1.eep")));
    Click(&sheet, "cancel");
    EXPECT_FALSE(sheet.isVisible());
  }
  EXPECT_TRUE(family.params.useDefaults);
  EXPECT_EQ(FieldText(family.params.record.VID), "");
  EXPECT_FALSE(std::filesystem::exists(family.params.path));

  CQZTabDemoPropSheet again(family, prompter, FamilyPageMaker(), {});
  again.show();
  EXPECT_EQ(again.Page(0)->findChild<QLineEdit*>("VID")->text(), "0B3E");
  Click(&again, "cancel");
}

// The test page in the custom serial mode shown before a Load keeps the
// old serial in its edit; showing it again after the Load and pressing OK
// must write the loaded file back as it was read, its StartSerial included.
TEST_F(SheetFilesTest, ALoadedSerialSurvivesATestPageShownBeforeTheLoad) {
  for (ChipFamily chip : {FAMILY_421, FAMILY_427, FAMILY_JQMUFD}) {
    SCOPED_TRACE(std::string(test::Sheet(chip).marker));
    const SheetFamily& family = test::Sheet(chip);
    std::string text = DefaultsFile(family, folder.File("defaults.eep"));
    auto replace = [&text](const std::string& from, const std::string& to) {
      const size_t at = text.find(from);
      ASSERT_NE(at, std::string::npos) << from;
      text.replace(at, from.size(), to);
    };
    replace("DisSN:0\r\n", "DisSN:4\r\n");
    replace("StartSerial:\r\n", "StartSerial:11111111111111\r\n");
    const std::string first = text;
    replace("StartSerial:11111111111111\r\n", "StartSerial:22222222222222\r\n");
    const std::string loaded = text;
    test::WriteText(folder.File("first.eep"), first);
    test::WriteText(folder.File("loaded.eep"), loaded);
    family.params.path = folder.File("first.eep");
    ASSERT_EQ(ReadEepFile(family.params.path, family.params.record), 1);
    family.params.useDefaults = false;

    CQZTabDemoPropSheet sheet(family, prompter, FamilyPageMaker(), {});
    sheet.show();
    ClickTab(sheet, 1);
    ASSERT_EQ(sheet.Page(1)->findChild<QLineEdit*>("StartSerial")->text(), "11111111111111");
    ClickTab(sheet, 0);
    prompter.files = {folder.File("loaded.eep")};
    Click(&sheet, "load");
    ClickTab(sheet, 1);
    EXPECT_EQ(sheet.Page(1)->findChild<QLineEdit*>("StartSerial")->text(), "22222222222222");
    Click(&sheet, "ok");
    EXPECT_FALSE(sheet.isVisible());
    EXPECT_EQ(test::ReadText(folder.File("loaded.eep")), loaded);
    EXPECT_EQ(test::ReadText(folder.File("first.eep")), first);
    EXPECT_TRUE(output.messages.empty());
  }
}

// A file that ends with the family's marker but holds no parameter row:
// the reader refuses it, and the sheet keeps its title and current file,
// so OK rewrites the current file and leaves the refused one as it was.
TEST_F(SheetFilesTest, ARefusedLoadDoesNotBecomeTheFileOkWrites) {
  const SheetFamily& family = test::Sheet(FAMILY_421);
  const std::string current = DefaultsFile(family, folder.File("current.eep"));
  ASSERT_EQ(ReadEepFile(family.params.path, family.params.record), 1);
  family.params.useDefaults = false;
  const std::string refused = std::string("\x93\x01\xfe\x7fQ\x00zz", 8) + "QD421EEP";
  test::WriteText(folder.File("refused.eep"), refused);
  int titles = 0;
  CQZTabDemoPropSheet sheet(family, prompter, FamilyPageMaker(), {[&] { ++titles; }, nullptr});
  sheet.show();
  const QString title = sheet.windowTitle();
  prompter.files = {folder.File("refused.eep")};
  Click(&sheet, "load");
  EXPECT_EQ(output.messages,
            std::vector<std::string>{"EEP file " + folder.File("refused.eep") + " holds no parameters, it is not read !!!"});
  EXPECT_EQ(sheet.windowTitle(), title);
  EXPECT_EQ(titles, 0);
  EXPECT_EQ(family.params.path, folder.File("current.eep"));
  Click(&sheet, "ok");
  EXPECT_FALSE(sheet.isVisible());
  EXPECT_EQ(test::ReadText(folder.File("refused.eep")), refused);
  EXPECT_EQ(test::ReadText(folder.File("current.eep")), current);
}

// A '\\' in a file name chosen in a dialog is part of the name: Save as,
// Load and OK use the path as chosen, even beside a folder that the name's
// part before the '\\' would name on Windows.
TEST_F(SheetFilesTest, ABackslashInAChosenPathIsPartOfTheName) {
  const SheetFamily& family = test::Sheet(FAMILY_426);
  const std::string current = DefaultsFile(family, folder.File("current.eep"));
  ASSERT_EQ(ReadEepFile(family.params.path, family.params.record), 1);
  family.params.useDefaults = false;
  std::filesystem::create_directory(folder.File("line"));
  const std::string chosen = folder.File("line\\one.eep");
  CQZTabDemoPropSheet sheet(family, prompter, FamilyPageMaker(), {});
  sheet.show();
  prompter.files = {folder.File("line\\one")};
  Click(&sheet, "saveAs");
  EXPECT_EQ(g_savedEepPath, chosen);
  EXPECT_EQ(test::ReadText(chosen), current);
  EXPECT_FALSE(std::filesystem::exists(folder.File("line/one.eep")));

  std::filesystem::remove(folder.File("current.eep"));
  prompter.files = {chosen};
  Click(&sheet, "load");
  EXPECT_EQ(family.params.path, chosen);
  EXPECT_EQ(sheet.windowTitle(), "Device Parameters Setting ( line\\one.eep )");
  std::filesystem::remove(chosen);
  Click(&sheet, "ok");
  EXPECT_EQ(test::ReadText(chosen), current);
  EXPECT_TRUE(std::filesystem::is_empty(folder.File("line")));
  EXPECT_TRUE(output.messages.empty());
}

}  // namespace
}  // namespace trevik::settings
