// The chooser and the family sheets, driven offscreen by mouse and keys:
// tabs, page switching with its veto, the four commands on parameter files
// and the unlock gesture.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <cstring>
#include <filesystem>

#include "params/eep/eep_file.h"
#include "settings/sheet/flat_tab_ctrl.h"
#include "settings/sheet/property_sheet.h"
#include "tests/sheet/sheet_gui_support.h"
#include "tests/sheet/sheet_test_files.h"
#include "tests/support/test_support.h"

namespace trevik::settings {
namespace {

using test::ScriptedPrompter;

// A page that logs what the sheet asks of it.
class FakePage : public SettingsPage {
 public:
  // The locked check box starts disabled so that the right double-click test can see the unlock
  // gesture enable it. The `this` parent makes the page own it through Qt parenting.
  FakePage(PageKind kind, std::vector<std::string>& log, QWidget* parent)
      : SettingsPage(parent), locked_(new QCheckBox("locked", this)), kind_(kind), log_(log) {
    locked_->setEnabled(false);
  }
  PageKind Kind() const override { return kind_; }
  // For example, kind 2 gives the title "Page 2".
  QString Title() const override { return QString("Page %1").arg(static_cast<int>(kind_)); }
  void InitPage() override { Log("init"); }
  void SetActive() override { Log("active"); }
  // The call is logged before the answer, so a refused switch still shows up as "kill N".
  // Returning false, which happens when veto is set, is what the switching test expects to keep
  // the sheet on the old page.
  bool KillActive() override {
    Log("kill");
    return !veto;
  }
  // Logs "store ok" for Ok and "store save as" for every other command, then hands back whatever
  // outcome the test scripted. A default-constructed outcome is the one the tests use to let Save
  // as and OK go ahead.
  CommandOutcome StoreForCommand(SheetCommand command) override {
    Log(command == SheetCommand::Ok ? "store ok" : "store save as");
    return outcome;
  }
  void ShowRecord() override { Log("show"); }
  // Only the locked box is offered to the gesture, so it is the control the right double-click
  // test checks.
  std::vector<QWidget*> GestureControls() override { return {locked_}; }

  // Both fields are public so that a test can script the page after the sheet has created it.
  bool veto = false;
  CommandOutcome outcome;
  QCheckBox* locked_;

 private:
  // The kind's integer is appended, for example "init 2", so entries from all pages can be told
  // apart in the single shared log.
  void Log(const std::string& what) { log_.push_back(what + " " + std::to_string(static_cast<int>(kind_))); }
  PageKind kind_;
  // This refers to the fixture's log, so the fixture must outlive the page. It does, because each
  // sheet is a local of the test body.
  std::vector<std::string>& log_;
};

class SheetWindowTest : public ::testing::Test {
 protected:
  // Runs before each test body builds its widgets.
  void SetUp() override { test::SheetApplication(); }

  // Builds one FakePage per requested kind and ignores the family and the prompter. A raw pointer
  // to each page is kept in fakes, in the order the sheet asks for them. These pointers do not own
  // the page: the returned unique_ptr hands it to the sheet.
  PageMaker FakePages() {
    return [this](PageKind kind, const SheetFamily&, FilePrompter&, QWidget* parent) -> std::unique_ptr<SettingsPage> {
      auto page = std::make_unique<FakePage>(kind, log, parent);
      fakes.push_back(page.get());
      return page;
    };
  }
  // Looks the button up by object name and yields null if no such child exists.
  static QPushButton* Button(QWidget* sheet, const char* name) { return sheet->findChild<QPushButton*>(name); }
  // Clicks the centre of the tab's rectangle, so the switch takes the same mouse path an
  // operator's click would, not setCurrentIndex.
  static void ClickTab(CQZTabDemoPropSheet& sheet, int index) {
    QTest::mouseClick(sheet.TabBar(), Qt::LeftButton, {}, sheet.TabBar()->tabRect(index).center());
  }

  test::FamilyGlobals globals;
  // Collects the messages the code under test shows, which the tests compare through
  // output.messages.
  test::CapturedOutput output;
  test::TempFolder folder;
  // Each entry in prompter.files answers one file dialog, and std::nullopt stands for a cancelled
  // dialog.
  ScriptedPrompter prompter;
  // Shared by every fake page, so it records the order of calls across pages.
  std::vector<std::string> log;
  std::vector<FakePage*> fakes;
};

// Each case picks a chooser row and checks the sheet that opens from it. Row 0 gives three tabs
// ending in Partition Setting, and row 2 gives four ending in Composite Devices. The list always
// starts on row 0.
TEST_F(SheetWindowTest, ChooserOpensTheChosenFamilysSheetAndDoesNotComeBack) {
  struct Case {
    int row;
    int tabs;
    const char* lastTab;
  } cases[] = {{0, 3, "Partition Setting"}, {2, 4, "Composite Devices"}};
  for (const Case& c : cases) {
    const SheetFamily& family = SheetFamilies()[c.row];
    // The path is set before the chooser is built, so the title can be checked. It reads, for
    // example, "Device Parameters Setting ( /work/params/<marker> file.eep )".
    family.params.path = "/work/params/" + std::string(family.marker) + " file.eep";
    CSelectDeviceDlg chooser(prompter, FamilyPageMaker(), {});
    auto* list = chooser.findChild<QListWidget*>("families");
    ASSERT_EQ(list->count(), 4);
    EXPECT_EQ(list->item(0)->text(), "QD426/424");
    EXPECT_EQ(list->item(3)->text(), "JQM-UFD");
    EXPECT_EQ(list->currentRow(), 0);
    chooser.show();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(c.row)).center());
    bool seen = false;
    // Armed before the OK click, because the sheet is shown modally from inside that click. The
    // callback checks the sheet and closes it with cancel so that control comes back to the test.
    test::WhenModal<CQZTabDemoPropSheet>([&](CQZTabDemoPropSheet* sheet) {
      seen = true;
      EXPECT_FALSE(chooser.isVisible());
      EXPECT_EQ(sheet->windowTitle(), QString::fromStdString("Device Parameters Setting ( " + family.params.path + " )"));
      ASSERT_EQ(sheet->TabBar()->count(), c.tabs);
      EXPECT_EQ(sheet->TabBar()->tabText(c.tabs - 1), c.lastTab);
      test::Screenshot(sheet, "sheet_" + std::string(family.marker));
      QTest::mouseClick(Button(sheet, "cancel"), Qt::LeftButton);
    });
    QTest::mouseClick(chooser.findChild<QPushButton*>("ok"), Qt::LeftButton);
    // Proves the callback ran. Without this check, a sheet that never opened would let the test
    // pass.
    EXPECT_TRUE(seen);
    EXPECT_FALSE(chooser.isVisible());
    // The chooser stays hidden and reports Accepted even though the sheet it opened was cancelled.
    EXPECT_EQ(chooser.result(), QDialog::Accepted);
  }
}

TEST_F(SheetWindowTest, ChooserScreenshot) {
  CSelectDeviceDlg chooser(prompter, FakePages(), {});
  chooser.show();
  test::Screenshot(&chooser, "chooser");
  QTest::mouseClick(chooser.findChild<QPushButton*>("close"), Qt::LeftButton);
  // Closing with the close button reports Rejected.
  EXPECT_EQ(chooser.result(), QDialog::Rejected);
}

// Family 2 names its first tab Storage Vendor Data and the others name it Vendor Data. Only
// FAMILY_427 adds a fourth tab.
TEST_F(SheetWindowTest, TabsOfEveryFamilyAndTheButtonRow) {
  const char* vendor[] = {"Vendor Data", "Vendor Data", "Storage Vendor Data", "Vendor Data"};
  for (size_t i = 0; i < 4; ++i) {
    const SheetFamily& family = SheetFamilies()[i];
    CQZTabDemoPropSheet sheet(family, prompter, FamilyPageMaker(), {});
    sheet.show();
    std::vector<QString> tabs;
    for (int t = 0; t < sheet.TabBar()->count(); ++t) tabs.push_back(sheet.TabBar()->tabText(t));
    std::vector<QString> expected{vendor[i], "Test Setting", "Partition Setting"};
    if (family.params.chipFamily == FAMILY_427) expected.push_back("Composite Devices");
    EXPECT_EQ(tabs, expected);
    EXPECT_EQ(sheet.ActivePageIndex(), 0);
    // Starting at -1 lets a first button at x 0 pass the strictly-greater check. The loop then
    // proves the order saveAs, load, ok, cancel from left to right.
    int left = -1;
    for (const char* name : {"saveAs", "load", "ok", "cancel"}) {
      QPushButton* button = Button(&sheet, name);
      ASSERT_TRUE(button && button->isVisible());
      EXPECT_GT(button->x(), left) << name;
      left = button->x();
    }
    // Starts at 1 because page 0 is already active when the sheet opens.
    for (int t = 1; t < sheet.TabBar()->count(); ++t) {
      ClickTab(sheet, t);
      EXPECT_EQ(sheet.ActivePageIndex(), t);
      test::Screenshot(&sheet, "sheet_" + std::string(family.marker) + "_page" + std::to_string(t));
    }
    // Each family's sheet is closed before the next family's sheet is built.
    sheet.OnCancel();
  }
}

TEST_F(SheetWindowTest, FlatTabsTrackTheMouseAndFollowTheirArrows) {
  CQZTabDemoPropSheet sheet(test::Sheet(FAMILY_427), prompter, FakePages(), {});
  sheet.show();
  CFlatTabCtrl* tabs = sheet.TabBar();
  // Moving the mouse with no button pressed is enough to make tab 2 the hot tab.
  QTest::mouseMove(tabs, tabs->tabRect(2).center());
  EXPECT_EQ(tabs->HotTab(), 2);
  test::Screenshot(&sheet, "sheet_hot_tab");
  ClickTab(sheet, 2);
  EXPECT_EQ(tabs->HotTab(), -1);  // a switch clears the hot tab
  // The upper bound of the arrows is 3 for four tabs, one less than the tab count.
  EXPECT_EQ(tabs->Arrows().Upper(), 3);
  EXPECT_EQ(tabs->Arrows().Position(), tabs->FirstVisibleTab());

  // Switching from code, not through a click.
  tabs->setCurrentIndex(3);
  EXPECT_EQ(sheet.ActivePageIndex(), 3);  // set by program, taken like a click

  // A row too narrow for its tabs scrolls; its arrows follow the first
  // visible tab and the one at its bound is disabled.
  CFlatTabCtrl row;
  for (const char* text : {"Storage Vendor Data", "Test Setting", "Partition Setting", "Composite Devices"})
    row.addTab(text);
  // 180 pixels is narrower than the four labels need, so the row must scroll.
  row.resize(180, row.sizeHint().height());
  row.show();
  EXPECT_EQ(row.FirstVisibleTab(), 0);
  // At first visible tab 0, the arrows report their lower bound.
  EXPECT_EQ(row.Arrows().Limit(), SpinLimit::kLower);
  // Selecting tab 2 scrolls the row so that its first visible tab moves past 0.
  row.setCurrentIndex(2);
  EXPECT_GT(row.FirstVisibleTab(), 0);
  EXPECT_EQ(row.Arrows().Position(), row.FirstVisibleTab());
  test::Screenshot(&row, "tab_row_narrow");
}

TEST_F(SheetWindowTest, SwitchingPagesStoresTheOldAndLoadsTheNew) {
  CQZTabDemoPropSheet sheet(test::Sheet(FAMILY_421), prompter, FakePages(), {});
  sheet.show();
  ClickTab(sheet, 2);
  ClickTab(sheet, 0);
  // A page's first showing logs init and then active, and leaving it logs kill. Returning to page
  // 0, which is already initialised, logs active without a second init.
  EXPECT_EQ(log, (std::vector<std::string>{"init 0", "active 0", "kill 0", "init 2", "active 2", "kill 2", "active 0"}));

  log.clear();
  // The test treats fakes[0] as page 0, the first page the sheet asked for.
  fakes[0]->veto = true;  // a range check refuses the switch
  ClickTab(sheet, 1);
  // Only the kill is logged: page 1 is neither initialised nor activated.
  EXPECT_EQ(log, (std::vector<std::string>{"kill 0"}));
  EXPECT_EQ(sheet.ActivePageIndex(), 0);
  // The tab bar stays on tab 0 as well, not just the sheet's own index.
  EXPECT_EQ(sheet.TabBar()->currentIndex(), 0);
  EXPECT_FALSE(fakes[1]->isVisible());
}

TEST_F(SheetWindowTest, OkAndSaveAsFollowThePagesOutcome) {
  const SheetFamily& family = test::Sheet(FAMILY_427);
  family.params.record = test::PlainRecord();
  family.params.path = folder.File("current.eep");
  int offers = 0;
  // The second callback counts offers made after a successful Save as. The first callback,
  // counting title changes, is not needed here.
  CQZTabDemoPropSheet sheet(family, prompter, FakePages(), {nullptr, [&](QWidget*) { ++offers; }});
  sheet.show();

  // Judging by the checks that follow, this outcome shows its message, writes nothing and keeps
  // the sheet open.
  fakes[0]->outcome = {"Image file is missing!!!", false, true};
  QTest::mouseClick(Button(&sheet, "ok"), Qt::LeftButton);
  EXPECT_TRUE(sheet.isVisible());
  EXPECT_FALSE(std::filesystem::exists(family.params.path));
  EXPECT_EQ(output.messages, std::vector<std::string>{"Image file is missing!!!"});

  prompter.files = {folder.File("copy")};
  // The same refusing outcome also stops Save as: there is no offer and no file.
  QTest::mouseClick(Button(&sheet, "saveAs"), Qt::LeftButton);
  EXPECT_EQ(offers, 0);
  EXPECT_FALSE(std::filesystem::exists(folder.File("copy.eep")));

  fakes[0]->outcome = {};
  prompter.files = {folder.File("copy")};
  // With the default outcome, Save as goes ahead. The chosen name "copy" is written as "copy.eep",
  // and that path is recorded in g_savedEepPath.
  QTest::mouseClick(Button(&sheet, "saveAs"), Qt::LeftButton);
  EXPECT_EQ(offers, 1);
  EXPECT_TRUE(std::filesystem::exists(folder.File("copy.eep")));
  EXPECT_EQ(g_savedEepPath, folder.File("copy.eep"));

  prompter.files = {std::nullopt};  // a cancelled dialog does nothing
  QTest::mouseClick(Button(&sheet, "saveAs"), Qt::LeftButton);
  EXPECT_EQ(offers, 1);

  // The default outcome lets OK write the current path and close the sheet. The last log entry
  // shows page 0 stored for Ok.
  QTest::mouseClick(Button(&sheet, "ok"), Qt::LeftButton);
  EXPECT_FALSE(sheet.isVisible());
  EXPECT_TRUE(std::filesystem::exists(family.params.path));
  EXPECT_EQ(log.back(), "store ok 0");
}

TEST_F(SheetWindowTest, LoadShowsTheRecordAndTheFilesName) {
  const SheetFamily& family = test::Sheet(FAMILY_426);
  family.params.path = folder.File("current.eep");
  family.params.useDefaults = true;
  DeviceParamRecord onDisk = test::PlainRecord();
  onDisk.RW = 61;
  test::WriteFamilyFile(folder.File("other family.eep"), FAMILY_421, onDisk);
  test::WriteFamilyFile(folder.File("good.eep"), FAMILY_426, onDisk);
  int titles = 0;
  // Here only the first callback is set, and titles counts its calls.
  CQZTabDemoPropSheet sheet(family, prompter, FakePages(), {[&] { ++titles; }, nullptr});
  sheet.show();
  const QString title = sheet.windowTitle();

  prompter.files = {folder.File("other family.eep")};
  QTest::mouseClick(Button(&sheet, "load"), Qt::LeftButton);
  // A file written for FAMILY_421 is refused by a FAMILY_426 sheet. The title, the title callback
  // and the record are left alone.
  EXPECT_EQ(output.messages, std::vector<std::string>{"Device EEP File Is Not Matched!"});
  EXPECT_EQ(sheet.windowTitle(), title);
  EXPECT_EQ(titles, 0);

  log.clear();
  prompter.files = {folder.File("good.eep")};
  QTest::mouseClick(Button(&sheet, "load"), Qt::LeftButton);
  // The title shows only the file's name, not its full path.
  EXPECT_EQ(sheet.windowTitle(), "Device Parameters Setting ( good.eep )");
  EXPECT_EQ(titles, 1);
  // Only the active page 0 is asked to show the loaded record.
  EXPECT_EQ(log, std::vector<std::string>{"show 0"});
  // Unary plus makes the byte print as a number if the check fails.
  EXPECT_EQ(+family.params.record.RW, 61);
  EXPECT_EQ(family.params.path, folder.File("good.eep"));
  // Loading a real file clears the defaults flag.
  EXPECT_FALSE(family.params.useDefaults);
}

// Real pages: edits on the vendor and partition pages, then CANCEL.
TEST_F(SheetWindowTest, CancelAfterEditsOnTwoPagesRestoresBothFromTheFile) {
  const SheetFamily& family = test::Sheet(FAMILY_421);
  DeviceParamRecord onDisk = test::PlainRecord();
  SetFieldText(onDisk.VendorName, "VENDOR", ' ');
  onDisk.Pub1Option = '1';
  onDisk.Pub1Blk = 0xFFFF;
  family.params.path = folder.File("current.eep");
  test::WriteFamilyFile(family.params.path, FAMILY_421, onDisk);
  // A return of 1 is the successful read that lets the sheet open on the file's contents.
  ASSERT_EQ(ReadEepFile(family.params.path, family.params.record), 1);
  family.params.useDefaults = false;

  CQZTabDemoPropSheet sheet(family, prompter, FamilyPageMaker(), {});
  sheet.show();
  auto* vendor = sheet.Page(0)->findChild<QLineEdit*>("VendorName");
  ASSERT_TRUE(vendor);
  vendor->selectAll();
  QTest::keyClicks(vendor, "OTHER");
  ClickTab(sheet, 2);
  // Leaving page 0 is what stores the typed name into the shared record.
  ASSERT_EQ(FieldText(family.params.record.VendorName), "OTHER");
  auto* pub1 = sheet.Page(2)->findChild<QCheckBox*>("pub1");
  // Clicks 8 pixels in from the left, at mid height, on the box rather than the centre of its
  // label.
  QTest::mouseClick(pub1, Qt::LeftButton, {}, QPoint(8, pub1->height() / 2));
  ClickTab(sheet, 0);
  ASSERT_EQ(family.params.record.Pub1Option, '0');

  // Escape on the sheet acts as Cancel. Both edited fields then come back from the file on disk.
  QTest::keyClick(&sheet, Qt::Key_Escape);
  EXPECT_FALSE(sheet.isVisible());
  EXPECT_EQ(FieldText(family.params.record.VendorName), "VENDOR");
  EXPECT_EQ(family.params.record.Pub1Option, '1');
}

// A family whose file could not be read: OK on the vendor page writes the
// built-in defaults of the pages the operator never opened, not a cleared
// record, and a sheet opened afterwards shows them.
TEST_F(SheetWindowTest, OkWithTheDefaultsFlagWritesTheDefaultsOfPagesNeverShown) {
  const SheetFamily& family = test::Sheet(FAMILY_421);
  test::SetUnread(family, folder.File("missing.eep"));
  {
    CQZTabDemoPropSheet sheet(family, prompter, FamilyPageMaker(), {});
    sheet.show();
    QTest::mouseClick(Button(&sheet, "ok"), Qt::LeftButton);
    EXPECT_FALSE(sheet.isVisible());
  }
  // The defaults are written without any message.
  EXPECT_TRUE(output.messages.empty());
  EXPECT_FALSE(family.params.useDefaults);
  DeviceParamRecord written = test::PlainRecord();
  // Reads into a fresh record, so the checks see the file and not what is left in
  // family.params.record.
  ASSERT_EQ(ReadEepFile(family.params.path, written), 1);
  EXPECT_EQ(written.SNInterval, 1);
  EXPECT_EQ(std::string(written.SNMask, sizeof written.SNMask), "##############");
  EXPECT_EQ(written.DisSN, '0');
  EXPECT_EQ(written.SizeCheck, '0');
  EXPECT_EQ(written.VoltageCtrl, '1');
  EXPECT_EQ(written.Density, '0');
  EXPECT_EQ(FieldText(written.VendorName), "Vtq-531a");

  // The stored DisSN '0' appears as "Enable Serial Number Generation" on page 1.
  CQZTabDemoPropSheet again(family, prompter, FamilyPageMaker(), {});
  again.show();
  ClickTab(again, 1);
  auto* mode = again.Page(1)->findChild<QComboBox*>("DisSN");
  ASSERT_TRUE(mode);
  EXPECT_EQ(mode->currentText(), "Enable Serial Number Generation");
  EXPECT_EQ(again.Page(1)->findChild<QLineEdit*>("SNInterval")->text(), "1");
}

// A Load into a sheet that opened with the built-in defaults: the active
// page shows the file, and so does a page first shown after the Load.
TEST_F(SheetWindowTest, APageFirstShownAfterALoadShowsTheLoadedRecord) {
  const SheetFamily& family = test::Sheet(FAMILY_427);
  test::SetUnread(family, folder.File("missing.eep"));
  DeviceParamRecord onDisk = test::PlainRecord();
  std::memcpy(onDisk.VID, "7777", 4);
  std::memcpy(onDisk.HubPID, "1234", 4);
  onDisk.HubEnable = '1';
  onDisk.ExtPortEnable = '2';
  test::WriteFamilyFile(folder.File("good.eep"), FAMILY_427, onDisk);

  CQZTabDemoPropSheet sheet(family, prompter, FamilyPageMaker(), {});
  sheet.show();
  auto* vid = sheet.Page(0)->findChild<QLineEdit*>("VID");
  ASSERT_TRUE(vid);
  EXPECT_EQ(vid->text(), "0B3E");  // the built-in default
  prompter.files = {folder.File("good.eep")};
  // The active page 0 shows the loaded VID without any page switch.
  QTest::mouseClick(Button(&sheet, "load"), Qt::LeftButton);
  EXPECT_EQ(vid->text(), "7777");
  // Page 3 was never shown before the Load, so this proves it reads the loaded record and not the
  // built-in defaults.
  ClickTab(sheet, 3);
  EXPECT_EQ(sheet.Page(3)->findChild<QLineEdit*>("HubPID")->text(), "1234");
  // The stored '2' selects combo index 2.
  EXPECT_EQ(sheet.Page(3)->findChild<QComboBox*>("ExtPortEnable")->currentIndex(), 2);
  EXPECT_TRUE(output.messages.empty());
}

TEST_F(SheetWindowTest, RightDoubleClickOnTheSheetEnablesTheLockedControls) {
  CQZTabDemoPropSheet sheet(test::Sheet(FAMILY_421), prompter, FakePages(), {});
  // The size puts the point 5 pixels up from the bottom left corner on the sheet itself.
  sheet.resize(600, 500);
  sheet.show();
  QTest::mouseDClick(sheet.Page(0), Qt::RightButton, {}, QPoint(5, 5));  // on the page: nothing
  EXPECT_FALSE(fakes[0]->locked_->isEnabled());
  // A left double-click at the same point does not count as the gesture.
  QTest::mouseDClick(&sheet, Qt::LeftButton, {}, QPoint(5, sheet.height() - 5));
  EXPECT_FALSE(fakes[0]->locked_->isEnabled());
  // Only the right double-click on the sheet unlocks.
  QTest::mouseDClick(&sheet, Qt::RightButton, {}, QPoint(5, sheet.height() - 5));
  EXPECT_TRUE(fakes[0]->locked_->isEnabled());
  EXPECT_FALSE(fakes[1]->locked_->isEnabled());  // only the active page
}

}  // namespace
}  // namespace trevik::settings
