// The pages' windows driven by key events: typed text reaches the record
// through the page's rules, the edits take only their characters, the
// lists cascade, and the range check keeps the page.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>

#include <cstring>

#include "params/eep/param_families.h"
#include "settings/pages/model_page.h"
#include "tests/gui/gui_test_main.h"
#include "tests/support/test_support.h"

namespace trevik::settings {
namespace {

using K = EepKey;

SheetFamily FamilyOf(ChipFamily family) {
  // Number is the family's enum value. List text and marker are left empty, and params is taken
  // from the family's parameter set.
  return SheetFamily{.number = static_cast<int>(family), .listText = "", .marker = "",
                     .params = *ParamFamilyOf(family)};
}

class PageWindowTest : public ::testing::Test {
 protected:
  // Every family's record is zeroed and its defaults flag cleared before each test, so a page
  // opens over an all-zero record and not over values an earlier test stored.
  void SetUp() override {
    trevik::test::Application();
    for (const ParamFamily& f : ParamFamilies()) {
      std::memset(&f.record, 0, sizeof f.record);
      f.useDefaults = false;
    }
  }
  void TearDown() override {
    // Clears the flag again so a test that set useDefaults leaves no trace in the next suite.
    for (const ParamFamily& f : ParamFamilies()) f.useDefaults = false;
  }

  // The page shown and activated for the first time, as the sheet does.
  ModelPage& Open(std::unique_ptr<SettingsPage> page) {
    // Resetting page_ destroys the page opened before, so at most one page is alive at a time. The
    // factories' pages are taken to be ModelPages, and the static_cast does not check this.
    page_.reset(static_cast<ModelPage*>(page.release()));
    page_->show();
    page_->InitPage();
    page_->SetActive();
    return *page_;
  }
  // Each returns null when the field's control is not of that widget type. Type and Choose assert
  // on this null.
  QLineEdit* Edit(K field) { return qobject_cast<QLineEdit*>(page_->Control(field)); }
  QComboBox* List(K field) { return qobject_cast<QComboBox*>(page_->Control(field)); }

  // Replaces an edit's text by typing: select all, then the keys.
  void Type(K field, const QString& keys) {
    QLineEdit* edit = Edit(field);
    ASSERT_NE(edit, nullptr);
    // Select all, then Delete clears the edit, so the typed keys replace its text. keyClicks sends
    // one key event per character, so each one passes through the edit's own filtering.
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, keys);
  }
  // A click on a check box's indicator.
  void Click(K field) {
    QWidget* box = page_->Control(field);
    // The point x = 6 at half height falls on the indicator at the box's left edge, so the click
    // toggles it.
    QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(6, box->height() / 2));
  }
  void Choose(K field, Qt::Key key) {
    QComboBox* list = List(field);
    ASSERT_NE(list, nullptr);
    // A single key on the list moves its current item as a user would: Home and End go to the
    // first and last item, Up and Down to the neighbouring one.
    QTest::keyClick(list, key);
  }

  // Collects the messages the pages show, so tests can compare their exact text and count.
  trevik::test::CapturedOutput output_;
  std::unique_ptr<ModelPage> page_;
};

// shown is the edit's text after filtering. stored is the bytes expected at the start of the field
// after KillActive, and only stored.size() bytes are compared.
struct HexCase {
  ChipFamily family;
  bool hubPage;
  K field;
  QString keys;
  QString shown;
  std::string stored;
};

std::string Name(const HexCase& c) {
  return ::trevik::test::CaseName({::trevik::test::FamilyWord(c.family), EepField(c.field).key});
}
void PrintTo(const HexCase& c, std::ostream* out) { *out << Name(c); }

class HexEditTest : public PageWindowTest, public ::testing::WithParamInterface<HexCase> {};

TEST_P(HexEditTest, TakesHexDigitsOfEitherCaseOnly) {
  const HexCase& c = GetParam();
  SheetFamily family = FamilyOf(c.family);
  // With HubEnable at '1', the hub page's HubPID edit is enabled and takes typed keys.
  family.params.record.HubEnable = '1';
  if (c.hubPage)
    Open(MakeHubPage(family, nullptr));
  else if (c.field == K::StartSerial || c.field == K::msDelay)
    Open(MakeTestPage(family, nullptr));
  else
    Open(MakeVendorPage(family, nullptr));
  // The start-serial edit is enabled only in the custom serial mode, which is the last item of the
  // DisSN list.
  if (c.field == K::StartSerial) {
    Choose(K::DisSN, Qt::Key_End);
    ASSERT_TRUE(Edit(K::StartSerial)->isEnabled());
  }
  Type(c.field, c.keys);
  EXPECT_EQ(Edit(c.field)->text(), c.shown);
  ASSERT_TRUE(page_->KillActive());
  DeviceParamRecord& record = family.params.record;
  EXPECT_EQ(std::string(FieldBytes(record, c.field), c.stored.size()), c.stored);
}

// Non-hex characters are dropped and the case is kept. For VID, "-0bxZ3" shows "0b3", which is
// stored left-padded with '0' as "00b3". For StartSerial, the 8 digits are followed by zero bytes
// up to 14. For msDelay, "1F" is stored as a single byte 0x1F.
INSTANTIATE_TEST_SUITE_P(Fields, HexEditTest,
                         ::testing::Values(HexCase{FAMILY_426, false, K::VID, "-0bxZ3", "0b3", "00b3"},
                                           HexCase{FAMILY_421, false, K::PID, "Ab12C", "Ab12", "Ab12"},
                                           HexCase{FAMILY_427, true, K::HubPID, "g1 F", "1F", "001F"},
                                           HexCase{FAMILY_427, false, K::StartSerial, "00-ab.CD+ef", "00abCDef",
                                                   std::string("00abCDef\0\0\0\0\0\0", 14)},
                                           HexCase{FAMILY_JQMUFD, false, K::msDelay, "x1Fz3", "1F", "\x1F"}),
                         ::trevik::test::CaseNamed{});

struct DigitsCase {
  ChipFamily family;
  K field;
  QString keys;
  QString shown;
};

std::string Name(const DigitsCase& c) {
  return ::trevik::test::CaseName({::trevik::test::FamilyWord(c.family), EepField(c.field).key});
}
void PrintTo(const DigitsCase& c, std::ostream* out) { *out << Name(c); }

class DigitsEditTest : public PageWindowTest, public ::testing::WithParamInterface<DigitsCase> {};

TEST_P(DigitsEditTest, NumberEditsTakeDigitsOnlySoNoSignCanBeTyped) {
  Open(MakeTestPage(FamilyOf(GetParam().family), nullptr));
  Type(GetParam().field, GetParam().keys);
  EXPECT_EQ(Edit(GetParam().field)->text(), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(Fields, DigitsEditTest,
                         ::testing::Values(DigitsCase{FAMILY_426, K::RW, "-1a5", "15"},
                                           DigitsCase{FAMILY_421, K::Tolerance, "+12x345", "1234"},
                                           DigitsCase{FAMILY_427, K::SNInterval, "-9 9", "99"},
                                           DigitsCase{FAMILY_JQMUFD, K::Tolerance, "-20", "20"}),
                         ::trevik::test::CaseNamed{});

// The record starts all zero. The untouched DGSupprt is still stored as the character '0', and one
// click on Auto stores '1'. Home on BlinkInterval picks the first item, stored as '0'.
TEST_F(PageWindowTest, TypedVendorTextsAreStoredByTheirPadding) {
  SheetFamily family = FamilyOf(FAMILY_427);
  Open(MakeVendorPage(family, nullptr));
  EXPECT_EQ(page_->Title(), "Storage Vendor Data");
  Type(K::VendorName, "abcdefghijk");
  // Eleven letters are typed into the 8-byte VendorName, and the edit keeps the first eight.
  EXPECT_EQ(Edit(K::VendorName)->text(), "abcdefgh") << "the edit holds at most the field's width";
  Type(K::Revision, "1.0");
  Type(K::iManufacturer, "Maker");
  Choose(K::BlinkInterval, Qt::Key_Home);
  Click(K::Auto);
  ASSERT_TRUE(page_->KillActive());
  DeviceParamRecord& r = family.params.record;
  EXPECT_EQ(std::string(r.VendorName, 8), "abcdefgh");
  // Revision is padded with spaces and iManufacturer with zero bytes: "1.0" becomes "1.0 ", and
  // "Maker" gets a trailing zero byte.
  EXPECT_EQ(std::string(r.Revision, 4), "1.0 ");
  EXPECT_EQ(std::string(r.iManufacturer, 6), std::string("Maker\0", 6));
  EXPECT_EQ(r.BlinkInterval, '0');
  EXPECT_EQ(r.Auto, '1');
  EXPECT_EQ(r.DGSupprt, '0');
}

TEST_F(PageWindowTest, AFieldHoldingOtherBytesCanStillBeEditedAroundThem) {
  SheetFamily family = FamilyOf(FAMILY_421);
  // The field is loaded with a non-ASCII byte that the edit's character rule would otherwise not
  // accept.
  SetFieldText(family.params.record.ProductName, "Caf\xE9", ' ');
  Open(MakeVendorPage(family, nullptr));
  QLineEdit* edit = Edit(K::ProductName);
  EXPECT_EQ(edit->text(), QString::fromLatin1("Caf\xE9"));
  QTest::keyClick(edit, Qt::Key_End);
  QTest::keyClicks(edit, "s");
  // Both non-ASCII characters are sent as text-only key events. Only the one already present in
  // the loaded text is accepted.
  for (const char* typed : {"\xE9", "\xFC"})
    QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString::fromLatin1(typed), Qt::NoModifier);
  EXPECT_EQ(edit->text(), QString::fromLatin1("Caf\xE9s\xE9")) << "only the loaded character is kept";
  ASSERT_TRUE(page_->KillActive());
  // The stored name keeps the loaded byte and is padded with a space after its six characters.
  EXPECT_EQ(std::string(family.params.record.ProductName, 7), "Caf\xE9s\xE9 ");
}

TEST_F(PageWindowTest, TheCustomModeOpensTheSerialEditsAndTheMaskKeepsFourteenCharacters) {
  SheetFamily family = FamilyOf(FAMILY_421);
  Open(MakeTestPage(family, nullptr));
  EXPECT_FALSE(Edit(K::SNMask)->isEnabled());
  // End picks the last DisSN item, the custom mode, which enables the mask edit and sets
  // serialLetterB.
  Choose(K::DisSN, Qt::Key_End);
  EXPECT_EQ(List(K::DisSN)->currentText(), "Enable Serial Number Custom Define");
  EXPECT_TRUE(Edit(K::SNMask)->isEnabled());
  EXPECT_EQ(family.params.record.serialLetterB, 'I');
  QLineEdit* mask = Edit(K::SNMask);
  // Typing at Home overwrites the '#' characters instead of inserting, so the mask stays 14 long
  // and the cursor ends after the two letters.
  QTest::keyClick(mask, Qt::Key_Home);
  QTest::keyClicks(mask, "AB");
  EXPECT_EQ(mask->text(), "AB############");
  EXPECT_EQ(mask->cursorPosition(), 2);
  // Stepping back to the previous mode disables the mask, puts the record's mask back into the
  // edit and sets serialLetterA.
  Choose(K::DisSN, Qt::Key_Up);
  EXPECT_FALSE(Edit(K::SNMask)->isEnabled());
  EXPECT_EQ(mask->text(), "##############") << "the mask edit shows the record's mask again";
  EXPECT_EQ(family.params.record.serialLetterA, 'C');
}

TEST_F(PageWindowTest, ThreeCounterDigitsGiveTheMessageAndFourteen) {
  SheetFamily family = FamilyOf(FAMILY_JQMUFD);
  Open(MakeTestPage(family, nullptr));
  Choose(K::DisSN, Qt::Key_End);
  // Only three '#' counter digits are typed. KillActive still succeeds, with the message, and the
  // stored mask is set to all 14 '#'.
  Type(K::SNMask, "###12345678901");
  ASSERT_TRUE(page_->KillActive());
  EXPECT_EQ(output_.messages, std::vector<std::string>{"Serial number at least contains 4 digits !!!"});
  EXPECT_EQ(std::string(family.params.record.SNMask, 14), std::string(14, '#'));
}

TEST_F(PageWindowTest, AnOutOfRangeNumberKeepsThePageActive) {
  SheetFamily family = FamilyOf(FAMILY_426);
  Open(MakeTestPage(family, nullptr));
  // Both numbers are out of range, but the first KillActive reports only RW. It clamps RW to 100
  // in the record and leaves the page active.
  Type(K::Tolerance, "1001");
  Type(K::RW, "150");
  EXPECT_FALSE(page_->KillActive());
  EXPECT_EQ(output_.messages, std::vector<std::string>{"Read / Write %: Please enter an integer between 0 and 100."});
  EXPECT_EQ(int32_t{family.params.record.RW}, 100);
  // With RW in range, the next check reports Tolerance. StoreForCommand for Ok gives the same
  // message, does not write the file and keeps the sheet open.
  Type(K::RW, "100");
  EXPECT_FALSE(page_->KillActive());
  EXPECT_EQ(output_.messages.back(), "Bad Blocks Tolerance: Please enter an integer between 0 and 1000.");
  CommandOutcome outcome = page_->StoreForCommand(SheetCommand::Ok);
  EXPECT_EQ(outcome.message, "Bad Blocks Tolerance: Please enter an integer between 0 and 1000.");
  EXPECT_FALSE(outcome.writeFile);
  EXPECT_TRUE(outcome.keepSheetOpen);
  Type(K::Tolerance, "1000");
  EXPECT_TRUE(page_->KillActive());
}

TEST_F(PageWindowTest, TheHubListsCascadeUnderKeys) {
  SheetFamily family = FamilyOf(FAMILY_427);
  family.params.record.HubEnable = '1';
  // Loaded ExtPortEnable '2' and ExtPortClock '3' select the items shown below, with the clock
  // list showing "24  MHz".
  family.params.record.ExtPortEnable = '2';
  family.params.record.ExtPortClock = '3';
  Open(MakeHubPage(family, nullptr));
  EXPECT_EQ(page_->Title(), "Composite Devices");
  EXPECT_EQ(List(K::ExtPortClock)->currentText(), "24  MHz");
  // Up on HubEnable turns the hub off, which disables all three hub controls beneath it.
  Choose(K::HubEnable, Qt::Key_Up);
  EXPECT_FALSE(Edit(K::HubPID)->isEnabled());
  EXPECT_FALSE(List(K::ExtPortEnable)->isEnabled());
  EXPECT_FALSE(List(K::ExtPortClock)->isEnabled());
  Choose(K::HubEnable, Qt::Key_Down);
  EXPECT_TRUE(List(K::ExtPortClock)->isEnabled());
  EXPECT_EQ(List(K::ExtPortEnable)->currentText(), "Always Enable");
  Choose(K::ExtPortClock, Qt::Key_End);
  // Turning the external port off disables the clock list and resets it to "No Clock", even after
  // End picked its last item.
  Choose(K::ExtPortEnable, Qt::Key_Up);
  EXPECT_FALSE(List(K::ExtPortClock)->isEnabled());
  EXPECT_EQ(List(K::ExtPortClock)->currentText(), "No Clock");
  Click(K::FingerPrintEnable);
  ASSERT_TRUE(page_->KillActive());
  const DeviceParamRecord& r = family.params.record;
  // Traced: hub on '1', port and clock both reset to '0', and one click on the zeroed fingerprint
  // box gives '1', so "1001".
  EXPECT_EQ(std::string({r.HubEnable, r.ExtPortEnable, r.ExtPortClock, r.FingerPrintEnable}), "1001");
}

TEST_F(PageWindowTest, ShowRecordTakesNothingFromTheControls) {
  SheetFamily family = FamilyOf(FAMILY_427);
  Open(MakeTestPage(family, nullptr));
  Type(K::RW, "42");
  // The 42 typed into the edit is never stored. ShowRecord only copies the record's 7 into the
  // controls.
  family.params.record.RW = 7;
  page_->ShowRecord();
  EXPECT_EQ(Edit(K::RW)->text(), "7");
  EXPECT_EQ(int32_t{family.params.record.RW}, 7);
}

TEST_F(PageWindowTest, ALoadedNumberLongerThanItsEditIsShownWhole) {
  SheetFamily family = FamilyOf(FAMILY_421);
  // 12345 has five digits, one more than FAMILY_421's Tolerance edit accepts from typing.
  family.params.record.Tolerance = 12345;
  Open(MakeTestPage(family, nullptr));
  QLineEdit* edit = Edit(K::Tolerance);
  EXPECT_EQ(edit->text(), "12345");
  // Loading and storing unedited keeps 12345, so the length limit applies only to keys typed.
  ASSERT_TRUE(page_->KillActive());
  EXPECT_EQ(int32_t{family.params.record.Tolerance}, 12345);
  QTest::keyClick(edit, Qt::Key_End);
  QTest::keyClick(edit, Qt::Key_Backspace);
  QTest::keyClicks(edit, "67");
  // Backspace leaves "1234", at the limit, so the typed "67" is refused.
  EXPECT_EQ(edit->text(), "1234") << "typing stays within the limit once the text is back to it";
}

struct GestureCase {
  ChipFamily family;
  // vendor and test are the expected counts of gesture controls on the vendor and test pages.
  size_t vendor;
  size_t test;
};

std::string Name(const GestureCase& c) { return ::trevik::test::CaseName({::trevik::test::FamilyWord(c.family)}); }
void PrintTo(const GestureCase& c, std::ostream* out) { *out << Name(c); }

class GestureWindowTest : public PageWindowTest, public ::testing::WithParamInterface<GestureCase> {};

// The gesture controls start disabled. Enabled by hand, they stay enabled through KillActive and a
// new SetActive, so activating a page never locks them again.
TEST_P(GestureWindowTest, TheGestureControlsAreTheDisabledOnesThatThePagesNeverEnable) {
  SheetFamily family = FamilyOf(GetParam().family);
  for (bool testPage : {false, true}) {
    size_t count = testPage ? GetParam().test : GetParam().vendor;
    ModelPage& shown = Open(testPage ? MakeTestPage(family, nullptr) : MakeVendorPage(family, nullptr));
    std::vector<QWidget*> controls = shown.GestureControls();
    EXPECT_EQ(controls.size(), count);
    for (QWidget* control : controls) {
      EXPECT_FALSE(control->isEnabled());
      control->setEnabled(true);
    }
    ASSERT_TRUE(shown.KillActive());
    shown.SetActive();
    for (QWidget* control : controls) EXPECT_TRUE(control->isEnabled()) << control->objectName().toStdString();
  }
}

INSTANTIATE_TEST_SUITE_P(Families, GestureWindowTest,
                         ::testing::Values(GestureCase{FAMILY_426, 1, 4}, GestureCase{FAMILY_421, 1, 11},
                                           GestureCase{FAMILY_427, 1, 6}, GestureCase{FAMILY_JQMUFD, 1, 7}),
                         ::trevik::test::CaseNamed{});

}  // namespace
}  // namespace trevik::settings
