// What the real sheets tell the operator when a command is refused or
// cannot do what it would: the field to put right, with the focus on it.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <cstring>
#include <filesystem>
#include <memory>

#include "params/eep/eep_file.h"
#include "settings/sheet/flat_tab_ctrl.h"
#include "settings/sheet/property_sheet.h"
#include "shared/platform/message_sink.h"
#include "tests/sheet/sheet_gui_support.h"
#include "tests/sheet/sheet_test_files.h"
#include "tests/support/test_support.h"

namespace trevik::settings {
namespace {

class SheetMessagesTest : public ::testing::Test {
 protected:
  void SetUp() override { test::SheetApplication(); }

  static QPushButton* Button(QWidget* sheet, const char* name) { return sheet->findChild<QPushButton*>(name); }
  static void ClickTab(CQZTabDemoPropSheet& sheet, int index) {
    QTest::mouseClick(sheet.TabBar(), Qt::LeftButton, {}, sheet.TabBar()->tabRect(index).center());
  }
  // Replaces an edit's text by keys.
  static void Type(QLineEdit* edit, const QString& keys) {
    QTest::mouseClick(edit, Qt::LeftButton);
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, keys);
  }

  // The family's real sheet over a plain record, active, on page `page`.
  std::unique_ptr<CQZTabDemoPropSheet> Open(ChipFamily chip, const std::string& file, int page) {
    const SheetFamily& family = test::Sheet(chip);
    family.params.record = test::PlainRecord();
    family.params.useDefaults = false;
    family.params.path = folder.File(file);
    auto sheet = std::make_unique<CQZTabDemoPropSheet>(family, prompter, FamilyPageMaker(), SheetHooks{});
    sheet->show();
    sheet->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(sheet.get()));
    if (page != 0) ClickTab(*sheet, page);
    return sheet;
  }

  test::FamilyGlobals globals;
  test::CapturedOutput output;
  test::TempFolder folder;
  test::ScriptedPrompter prompter;
};

// A number out of its range refuses Save as, OK and the tab switch alike:
// the message names the field and the focus goes to it, its text selected.
TEST_F(SheetMessagesTest, ARangeRefusalNamesTheFieldAndFocusesIt) {
  auto opened = Open(FAMILY_426, "current.eep", 1);
  CQZTabDemoPropSheet& sheet = *opened;
  const SheetFamily& family = test::Sheet(FAMILY_426);
  auto* rw = sheet.Page(1)->findChild<QLineEdit*>("RW");
  auto* tolerance = sheet.Page(1)->findChild<QLineEdit*>("Tolerance");
  ASSERT_TRUE(rw && tolerance);

  Type(rw, "101");
  tolerance->setFocus();
  prompter.files = {folder.File("copy.eep")};
  QTest::mouseClick(Button(&sheet, "saveAs"), Qt::LeftButton);
  EXPECT_EQ(output.messages, std::vector<std::string>{"Read / Write %: Please enter an integer between 0 and 100."});
  EXPECT_FALSE(std::filesystem::exists(folder.File("copy.eep")));
  EXPECT_EQ(QApplication::focusWidget(), rw);
  EXPECT_EQ(rw->selectedText(), "101");

  Type(rw, "100");
  Type(tolerance, "1001");
  rw->setFocus();
  QTest::mouseClick(Button(&sheet, "ok"), Qt::LeftButton);
  EXPECT_TRUE(sheet.isVisible());
  EXPECT_FALSE(std::filesystem::exists(family.params.path));
  EXPECT_EQ(output.messages.back(), "Bad Blocks Tolerance: Please enter an integer between 0 and 1000.");
  EXPECT_EQ(QApplication::focusWidget(), tolerance);

  rw->setFocus();
  ClickTab(sheet, 0);
  EXPECT_EQ(sheet.ActivePageIndex(), 1);
  EXPECT_EQ(output.messages.back(), "Bad Blocks Tolerance: Please enter an integer between 0 and 1000.");
  EXPECT_EQ(QApplication::focusWidget(), tolerance);
  EXPECT_EQ(tolerance->selectedText(), "1001");
  test::Screenshot(&sheet, "range_refusal");

  QTest::keyClicks(tolerance, "1000");
  QTest::mouseClick(Button(&sheet, "ok"), Qt::LeftButton);
  EXPECT_FALSE(sheet.isVisible());
  EXPECT_TRUE(std::filesystem::exists(family.params.path));
}


// CANCEL without the current file: the record goes back to what it was
// when the sheet opened, and the message says so (not that the parameters
// become the defaults).
TEST_F(SheetMessagesTest, CancelWithoutTheCurrentFileSaysTheParametersArePutBack) {
  auto opened = Open(FAMILY_421, "gone.eep", 0);
  CQZTabDemoPropSheet& sheet = *opened;
  const SheetFamily& family = test::Sheet(FAMILY_421);
  auto* vendor = sheet.Page(0)->findChild<QLineEdit*>("VendorName");
  ASSERT_TRUE(vendor);
  Type(vendor, "OTHER");
  ClickTab(sheet, 1);
  ASSERT_EQ(FieldText(family.params.record.VendorName), "OTHER");
  QTest::mouseClick(Button(&sheet, "cancel"), Qt::LeftButton);
  EXPECT_FALSE(sheet.isVisible());
  EXPECT_EQ(family.params.record.Pub1Option, '1');  // the plain record it opened with
  EXPECT_EQ(FieldText(family.params.record.VendorName), "");
  EXPECT_EQ(output.messages,
            std::vector<std::string>{"Can't find the EEP file \"" + folder.File("gone.eep") +
                                     "\", the parameters are put back as they were before the changes made in this "
                                     "sheet !!!"});
  EXPECT_FALSE(std::filesystem::exists(folder.File("gone.eep")));
}


// Under a real modal box the focus the refusal gave stays the sheet's own
// when the box is closed, for each of the three ways the page is refused.
TEST_F(SheetMessagesTest, TheRefusedFieldKeepsTheFocusBehindARealMessageBox) {
  std::vector<QString> shown;
  SetMessageSink([&shown](std::string_view text) {
    shown.push_back(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    QMessageBox::warning(QApplication::activeWindow(), "Trevik", shown.back());
  });
  auto opened = Open(FAMILY_426, "current.eep", 1);
  CQZTabDemoPropSheet& sheet = *opened;
  auto* rw = sheet.Page(1)->findChild<QLineEdit*>("RW");
  auto* tolerance = sheet.Page(1)->findChild<QLineEdit*>("Tolerance");
  ASSERT_TRUE(rw && tolerance);
  Type(rw, "101");
  const auto closeTheBox = [] {
    test::WhenModal<QMessageBox>(
        [](QMessageBox* box) { QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton); });
  };
  for (const char* button : {"saveAs", "ok"}) {
    prompter.files = {folder.File("copy.eep")};
    tolerance->setFocus();
    closeTheBox();
    QTest::mouseClick(Button(&sheet, button), Qt::LeftButton);
    EXPECT_EQ(sheet.focusWidget(), rw) << button;
  }
  tolerance->setFocus();
  closeTheBox();
  ClickTab(sheet, 0);
  EXPECT_EQ(sheet.focusWidget(), rw);
  EXPECT_EQ(shown, std::vector<QString>(3, "Read / Write %: Please enter an integer between 0 and 100."));
  SetMessageSink(nullptr);
}

// A zero size found on leaving the partition page names its box, and the
// page is not left: it keeps what the operator typed, the record what it
// held, and the focus goes to the box to fill in; with the box filled in,
// leaving stores the whole plan. Every family.
TEST_F(SheetMessagesTest, AZeroSizeNamesItsBoxAndKeepsTheOperatorOnThePage) {
  const struct {
    ChipFamily family;
    const char* message;
  } cases[] = {{FAMILY_426, "Partition size should not be zero!!!"},
               {FAMILY_421, "Partition size should not be zero!!!"},
               {FAMILY_427, "Partition size should not be zero excluding Public Area I !!!"},
               {FAMILY_JQMUFD, "Partition size should not be zero!!!"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(test::Sheet(c.family).marker));
    output.messages.clear();
    auto opened = Open(c.family, "current.eep", 2);
    CQZTabDemoPropSheet& sheet = *opened;
    QWidget* page = sheet.Page(2);
    const auto box = [page](const char* name) { return page->findChild<QCheckBox*>(name); };
    const auto edit = [page](const char* name) { return page->findChild<QLineEdit*>(name); };
    for (const char* name : {"sec", "pub2"}) {
      ASSERT_TRUE(box(name)) << name;
      QTest::mouseClick(box(name), Qt::LeftButton, {}, QPoint(8, box(name)->height() / 2));
    }
    ASSERT_TRUE(edit("secSize")->isEnabled());
    Type(edit("pub1Size"), "10");
    Type(edit("secSize"), "0");
    Type(edit("hint"), "my hint");
    const DeviceParamRecord before = test::Sheet(c.family).params.record;

    ClickTab(sheet, 0);
    EXPECT_EQ(sheet.ActivePageIndex(), 2);
    EXPECT_EQ(sheet.TabBar()->currentIndex(), 2);
    EXPECT_EQ(output.messages, std::vector<std::string>{std::string("Security Area Partition Size: ") + c.message});
    const DeviceParamRecord& r = test::Sheet(c.family).params.record;
    EXPECT_EQ(std::memcmp(&r, &before, sizeof r), 0) << "the record changed";
    EXPECT_TRUE(box("pub1")->isChecked());
    EXPECT_TRUE(box("sec")->isChecked());
    EXPECT_TRUE(box("pub2")->isChecked());
    EXPECT_EQ(edit("pub1Size")->text(), "10");
    EXPECT_EQ(edit("secSize")->text(), "");
    EXPECT_EQ(edit("hint")->text(), "my hint");
    EXPECT_EQ(QApplication::focusWidget(), edit("secSize"));
    QTest::keyClicks(edit("secSize"), "5");

    output.messages.clear();
    ClickTab(sheet, 1);
    EXPECT_EQ(output.messages, std::vector<std::string>{});
    EXPECT_EQ(r.Pub1Option, '1');
    EXPECT_EQ(r.SecOption, '1');
    EXPECT_EQ(r.Pub2Option, '1');
    EXPECT_EQ(+r.Pub1Blk, 10);
    EXPECT_EQ(+r.SecBlk, 5);
    EXPECT_EQ(FieldText(r.Hint), "my hint");
    sheet.OnCancel();
  }
}

// A zero size refused by OK resets the plan as the family's rules say, and
// the message says so and where the reset plan went: into the family's file
// (read back here) or nowhere.
TEST_F(SheetMessagesTest, AZeroSizeRefusedByOkSaysThePlanWasResetAndWhereItWent) {
  const struct {
    ChipFamily family;
    const char* message;
    bool written;
  } cases[] = {{FAMILY_426, "Partition size should not be zero, all partitions setting will be set to default state!!!", false},
               {FAMILY_421, "Partition size should not be zero, all partitions setting will be set to default state!!!", false},
               {FAMILY_427, "Partition size should not be zero excluding Public Area I!!!", true},
               {FAMILY_JQMUFD, "Partition size should not be zero!!!", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(test::Sheet(c.family).marker));
    output.messages.clear();
    const std::string file = folder.File(std::string(test::Sheet(c.family).marker) + ".eep");
    std::filesystem::remove(file);
    auto opened = Open(c.family, std::filesystem::path(file).filename().string(), 2);
    CQZTabDemoPropSheet& sheet = *opened;
    QWidget* page = sheet.Page(2);
    for (const char* name : {"sec", "pub2"}) {
      auto* box = page->findChild<QCheckBox*>(name);
      ASSERT_TRUE(box) << name;
      QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
    }
    Type(page->findChild<QLineEdit*>("pub1Size"), "10");
    Type(page->findChild<QLineEdit*>("secSize"), "0");
    QTest::mouseClick(Button(&sheet, "ok"), Qt::LeftButton);

    const std::string told = c.written
                                 ? "The partition plan was reset to its default state and written to " + file + "."
                                 : "The partition plan was reset to its default state; no file was written.";
    EXPECT_EQ(output.messages,
              std::vector<std::string>{std::string("Security Area Partition Size: ") + c.message + "\n" + told});
    ASSERT_EQ(std::filesystem::exists(file), c.written);
    if (c.written) {
      DeviceParamRecord written = test::PlainRecord();
      ASSERT_TRUE(ReadEepFile(file, written));
      EXPECT_EQ(written.Pub1Option, '0');
      EXPECT_EQ(written.SecOption, '0');
      EXPECT_EQ(written.Pub2Option, '0');
      EXPECT_EQ(+written.Pub1Blk, 0xFFFF);
      EXPECT_EQ(+written.SecBlk, 0);
    }
    if (sheet.isVisible()) sheet.OnCancel();
  }
}

// A paste the box cannot take whole says so, naming the box and why: a
// character the field cannot hold drops the paste, a text longer than the
// field is cut. A key typed that the field cannot take stays silent.
TEST_F(SheetMessagesTest, ARefusedPasteNamesItsBoxAndWhy) {
  const struct {
    int page;
    const char* edit;
    const char* pasted;
    const char* shown;  // the edit's text afterwards
    const char* message;
  } cases[] = {
      {0, "VendorName", "ab\x07" "c", "",
       "Vendor Name: the text pasted holds U+0007 and was not taken: it takes only printable ASCII characters."},
      {0, "VendorName", "ab\x7f", "", "Vendor Name: the text pasted holds U+007F and was not taken: it takes only printable ASCII characters."},
      {0, "ProductName", "Pr\xc3\xbc" "fung", "",
       "Product Name: the text pasted holds U+00FC and was not taken: it takes only printable ASCII characters."},
      {0, "ProductName", "0123456789abcdefXYZ", "0123456789abcdef",
       "Product Name: it holds at most 16 characters; the text pasted was cut to fit."},
      {2, "password", "12345", "1234", "Security Area Login Password: it holds at most 4 characters; the text pasted was cut to fit."},
      {2, "hint", "a\tb", "", "Security Area Hint: the text pasted holds a tab and was not taken: it takes only printable ASCII characters."},
      {0, "VolumeID", "Caf\xc3\xa9", "",
       "Disk Volume Label: the text pasted holds U+00E9 and was not taken: it takes only ASCII letters, digits, "
       "blanks and ! # $ % & ' ( ) - @ ^ _ ` { } ~, as a FAT volume label."},
      {0, "VolumeID", "MY.DISK", "",
       "Disk Volume Label: the text pasted holds '.' and was not taken: it takes only ASCII letters, digits, "
       "blanks and ! # $ % & ' ( ) - @ ^ _ ` { } ~, as a FAT volume label."},
      {0, "VolumeID", "usb disk_01x", "usb disk_01",
       "Disk Volume Label: it holds at most 11 characters; the text pasted was cut to fit."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    auto opened = Open(FAMILY_426, "current.eep", c.page);
    CQZTabDemoPropSheet& sheet = *opened;
    if (c.page == 2) {
      auto* sec = sheet.Page(2)->findChild<QCheckBox*>("sec");
      if (!sec->isChecked()) QTest::mouseClick(sec, Qt::LeftButton, {}, QPoint(8, sec->height() / 2));
    }
    auto* edit = sheet.Page(c.page)->findChild<QLineEdit*>(c.edit);
    ASSERT_TRUE(edit && edit->isEnabled());
    QTest::mouseClick(edit, Qt::LeftButton);
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(edit, Qt::Key_Delete);
    output.messages.clear();
    QGuiApplication::clipboard()->setText(QString::fromUtf8(c.pasted));
    QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
    QTest::qWait(10);
    EXPECT_EQ(edit->text().toStdString(), c.shown);
    EXPECT_EQ(output.messages, std::vector<std::string>{c.message});
    // Typed, a character the field refuses, or one past its end, is only refused.
    output.messages.clear();
    QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_Udiaeresis, QString::fromUtf8("\xc3\xbc"), Qt::NoModifier);
    QTest::keyClicks(edit, "0123456789abcdefghij");
    QTest::qWait(10);
    EXPECT_EQ(output.messages, std::vector<std::string>{});
    sheet.OnCancel();
  }
}

}  // namespace
}  // namespace trevik::settings
