// A whole sheet of every family: every tab visited by mouse, text typed on
// the pages, then Save as. The file it wrote is read back by the parameter
// store into the values the record held after the Save as, row by row of
// the family's file (tolerance rule and clamps applied).
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>

#include <cstring>
#include <deque>

#include "params/eep/eep_file.h"
#include "settings/model/page_controls.h"
#include "settings/sheet/file_prompter.h"
#include "settings/sheet/property_sheet.h"
#include "settings/sheet/flat_tab_ctrl.h"
#include "tests/gui/gui_test_main.h"
#include "tests/sheet/sheet_test_files.h"
#include "tests/support/test_support.h"

namespace trevik::settings {
namespace {

using K = EepKey;

// Gives the queued answers in order to every open, save or folder request, and nullopt once the
// queue is empty.
class ScriptedPrompter : public FilePrompter {
 public:
  std::deque<std::string> answers;
  std::optional<std::string> OpenFile(QWidget*, const FileRequest&) override { return Next(); }
  std::optional<std::string> SaveFile(QWidget*, const FileRequest&) override { return Next(); }
  std::optional<std::string> Folder(QWidget*, const QString&) override { return Next(); }

 private:
  std::optional<std::string> Next() {
    if (answers.empty()) return std::nullopt;
    std::string answer = answers.front();
    answers.pop_front();
    return answer;
  }
};

struct SaveAsCase {
  ChipFamily family;
  bool useDefaults;
  // JQMUFD stores the typed 5 as it is. The other families store 20 for it.
  int32_t toleranceStored;  // of a typed 5
};

std::string Name(const SaveAsCase& c) {
  return ::trevik::test::CaseName({::trevik::test::FamilyWord(c.family), c.useDefaults ? "Defaults" : "FileRead"});
}
void PrintTo(const SaveAsCase& c, std::ostream* out) { *out << Name(c); }

class SheetSaveAsTest : public ::testing::TestWithParam<SaveAsCase> {
 protected:
  void SetUp() override { trevik::test::Application(); }

  // Clicks the tab's centre, then asserts the switch happened. A page whose KillActive refuses to
  // be left would keep the old index and fail here.
  void ClickTab(int index) {
    CFlatTabCtrl* tabs = sheet_->TabBar();
    QTest::mouseClick(tabs, Qt::LeftButton, Qt::NoModifier, tabs->tabRect(index).center());
    ASSERT_EQ(sheet_->ActivePageIndex(), index);
  }
  void Type(K field, const QString& keys) {
    // Finds the edit on the active page by its object name, which is the field's key. A disabled
    // edit would ignore the keys, hence the assert.
    auto* edit = sheet_->ActivePage()->findChild<QLineEdit*>(QString::fromLatin1(EepField(field).key));
    ASSERT_NE(edit, nullptr) << EepField(field).key;
    ASSERT_TRUE(edit->isEnabled()) << EepField(field).key;
    // Select all, then typing replaces the selection, so no Delete is needed before the keys.
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(edit, keys);
  }

  trevik::test::FamilyGlobals globals_;
  trevik::test::CapturedOutput output_;
  trevik::test::TempFolder folder_;
  ScriptedPrompter prompter_;
  std::unique_ptr<CQZTabDemoPropSheet> sheet_;
};

TEST_P(SheetSaveAsTest, TheWrittenFileReadsBackIntoTheRecordRowByRow) {
  const SaveAsCase& c = GetParam();
  const SheetFamily& family = trevik::test::Sheet(c.family);
  // The record as the program holds it: read from a family file.
  DeviceParamRecord start = trevik::test::PlainRecord();
  // HubEnable at '1' in the file enables the hub page's edits, so HubPID can be typed for
  // FAMILY_427.
  start.HubEnable = '1';
  std::string startPath = folder_.File("start.eep");
  trevik::test::WriteFamilyFile(startPath, c.family, start);
  family.params.record = trevik::test::PlainRecord();
  ASSERT_EQ(ReadEepFile(startPath, family.params.record), 1);
  family.params.useDefaults = c.useDefaults;
  sheet_ = std::make_unique<CQZTabDemoPropSheet>(family, prompter_, FamilyPageMaker(), SheetHooks{});
  sheet_->show();

  Type(K::VID, "b3e");
  Type(K::VendorName, "Maker");
  ClickTab(1);
  Type(K::RW, "55");
  // An interval of 0 is stored as 1, as checked below.
  Type(K::SNInterval, "0");
  for (int tab = 2; tab < sheet_->PageCount(); ++tab) ClickTab(tab);
  if (c.family == FAMILY_427) Type(K::HubPID, "12");
  // Tolerance is typed on the active page just before Save as, so Save as has to store the active
  // page before it writes.
  ClickTab(1);
  Type(K::Tolerance, "5");

  std::string path = folder_.File("saved");
  // The path is given without an extension. Save as appends ".eep", so the test does the same to
  // read the file back.
  prompter_.answers = {path};
  QTest::mouseClick(sheet_->findChild<QWidget*>("saveAs"), Qt::LeftButton);
  path += ".eep";

  const DeviceParamRecord& record = family.params.record;
  EXPECT_EQ(std::string(record.VID, 4), "0b3e");
  EXPECT_EQ(std::string(record.VendorName, 8), "Maker   ");
  EXPECT_EQ(int32_t{record.RW}, 55);
  EXPECT_EQ(record.SNInterval, 1);
  EXPECT_EQ(int32_t{record.Tolerance}, c.toleranceStored);
  if (c.family == FAMILY_427) {
    EXPECT_EQ(std::string(record.HubPID, 4), "0012");
  }

  // The readback starts all zero, so any row the file did not write differs from the record and
  // fails its comparison.
  DeviceParamRecord read;
  std::memset(&read, 0, sizeof read);
  ASSERT_EQ(ReadEepFile(path, read), 1);
  for (K key : family.params.rows)
    EXPECT_EQ(std::memcmp(FieldBytes(read, key), FieldBytes(record, key), EepField(key).width), 0)
        << EepField(key).key;
  EXPECT_TRUE(output_.messages.empty()) << output_.messages.front();
  sheet_->close();
}

INSTANTIATE_TEST_SUITE_P(Families, SheetSaveAsTest,
                         ::testing::Values(SaveAsCase{FAMILY_426, false, 20}, SaveAsCase{FAMILY_421, false, 20},
                                           SaveAsCase{FAMILY_427, false, 20}, SaveAsCase{FAMILY_JQMUFD, false, 5},
                                           SaveAsCase{FAMILY_426, true, 20}, SaveAsCase{FAMILY_427, true, 20}),
                         ::trevik::test::CaseNamed{});

class SheetGestureTest : public SheetSaveAsTest {};

// The gesture unlocks the 11 locked controls of FAMILY_421's test page, and they stay unlocked
// when the tab is left and shown again.
TEST_F(SheetGestureTest, ARightDoubleClickUnlocksTheActivePagesControlsForGood) {
  const SheetFamily& family = trevik::test::Sheet(FAMILY_421);
  family.params.record = trevik::test::PlainRecord();
  family.params.useDefaults = false;
  sheet_ = std::make_unique<CQZTabDemoPropSheet>(family, prompter_, FamilyPageMaker(), SheetHooks{});
  sheet_->resize(900, 700);
  sheet_->show();
  ClickTab(1);
  std::vector<QWidget*> locked = sheet_->ActivePage()->GestureControls();
  ASSERT_EQ(locked.size(), 11u);
  // A right double-click near the sheet's bottom-left corner, with the test page active.
  QTest::mouseDClick(sheet_.get(), Qt::RightButton, Qt::NoModifier, QPoint(5, sheet_->height() - 5));
  for (QWidget* control : locked) EXPECT_TRUE(control->isEnabled()) << control->objectName().toStdString();
  ClickTab(0);
  ClickTab(1);
  for (QWidget* control : locked) EXPECT_TRUE(control->isEnabled()) << control->objectName().toStdString();
  Type(K::PowerConsumption, "30");
  ClickTab(0);
  // A power value of 30 is raised to 80 on leaving the tab, with no message, as the empty check at
  // the end of the save test also expects.
  EXPECT_EQ(int32_t{family.params.record.PowerConsumption}, 80);
  // The vendor page's gesture control is still disabled: the unlock reached only the page that was
  // active at the double-click.
  EXPECT_FALSE(sheet_->ActivePage()->GestureControls().front()->isEnabled());
  sheet_->close();
}

}  // namespace
}  // namespace trevik::settings
