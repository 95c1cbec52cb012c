// The test setting page's own rules: the serial-number mode and its
// letters, the custom and mask edits, the mask rule, the range checks, and
// the defaults flag.
#include <gtest/gtest.h>

#include "settings/model/tolerance_rule.h"
#include "tests/settings_pages/page_test_support.h"
#include "tests/support/test_support.h"

namespace trevik::settings {
namespace {

using K = EepKey;
using test::SetBytes;

// Each test builds its page on the fixture's own record_ and defaults_, and then checks record_
// directly after page calls. The page therefore stores into this record rather than into a copy.
// Set record_ bytes and defaults_ before Open, because Open reads them at once.
class TestPageTest : public ::testing::Test {
 protected:
  // Calls Init before SetActive, the order a sheet shows a page in. By the time Open returns, the
  // page has loaded record_ or its defaults into its edit values.
  std::unique_ptr<PageModel> Open(ChipFamily family) {
    auto model = MakeTestModel(family, record_, defaults_);
    model->Init();
    model->SetActive();
    return model;
  }
  // Starts zeroed, so each test sets only the bytes its case depends on, with SetBytes, before
  // Open.
  DeviceParamRecord record_ = test::ZeroRecord();
  // False means the page shows the record. True makes it show built-in values instead, as the
  // defaults test below shows.
  bool defaults_ = false;
  // Holds the messages the page shows. Tests compare its messages vector with the messages the
  // case expects, an empty vector meaning none.
  trevik::test::CapturedOutput output_;
};

// One serial-number mode, given as the DisSN list index. It carries the letters expected in
// serialLetterA and serialLetterB, where 0 means the zeroed byte is left as it is, and whether the
// StartSerial and SNMask edits are enabled.
struct ModeRow {
  int mode;
  char letterA;
  char letterB;
  bool customEdits;
};

// The case name comes from the mode number alone, e.g. mode 3 gives the parts {"Mode3"}. PrintTo
// makes gtest print that same name when a case fails.
std::string Name(const ModeRow& c) { return ::trevik::test::CaseName({"Mode" + std::to_string(c.mode)}); }
void PrintTo(const ModeRow& c, std::ostream* out) { *out << Name(c); }

class SerialModeTest : public TestPageTest, public ::testing::WithParamInterface<ModeRow> {};

// OnListChosen applies the chosen mode at once: letters, enabled edits and, in the custom mode,
// the start text. None of it waits for KillActive.
TEST_P(SerialModeTest, ChoosingAModeSetsTheLettersAndTheEditsAtOnce) {
  SetBytes(record_, K::DisSN, "0");
  auto page = Open(FAMILY_421);
  // The text is typed before the mode is chosen, so the last check can tell whether the choice
  // itself stored it.
  page->Value(K::StartSerial).text = "ABC123";
  page->Value(K::DisSN).index = GetParam().mode;
  page->OnListChosen(K::DisSN);
  EXPECT_EQ(record_.serialLetterA, GetParam().letterA);
  EXPECT_EQ(record_.serialLetterB, GetParam().letterB);
  EXPECT_EQ(page->Value(K::StartSerial).enabled, GetParam().customEdits);
  EXPECT_EQ(page->Value(K::SNMask).enabled, GetParam().customEdits);
  // Only the custom mode stores the custom text before the page is left.
  EXPECT_EQ(std::string(record_.StartSerial, 6) == "ABC123", GetParam().customEdits);
  // The zeroed mask is filled with 14 '#' on load, and no mode choice alters it.
  EXPECT_EQ(std::string(record_.SNMask, 14), std::string(14, '#'));
}

// Mode 4 is the custom one: letter A stays 0, letter B becomes 'I', and both edits are enabled.
// Modes 1 to 3 set both letters and disable the edits.
INSTANTIATE_TEST_SUITE_P(Modes, SerialModeTest,
                         ::testing::Values(ModeRow{0, 0, 0, false}, ModeRow{1, 'A', 'E', false},
                                           ModeRow{2, 'A', 'F', false}, ModeRow{3, 'C', 'H', false},
                                           ModeRow{4, 0, 'I', true}),
                         ::trevik::test::CaseNamed{});

// The stored mask is "12" and then twelve zero bytes. Loading turns each zero byte into '#', so
// the record and the edit both read "12############". Mode 3 gives the letters 'C' and 'H' and
// leaves the mask edit disabled.
TEST_F(TestPageTest, LoadingFillsTheMaskAndTheLettersInTheRecord) {
  SetBytes(record_, K::SNMask, std::string("12") + std::string(12, '\0'));
  SetBytes(record_, K::DisSN, "3");
  auto page = Open(FAMILY_JQMUFD);
  EXPECT_EQ(std::string(record_.SNMask, 14), "12############");
  EXPECT_EQ(page->Value(K::SNMask).text, "12############");
  EXPECT_EQ(record_.serialLetterA, 'C');
  EXPECT_EQ(record_.serialLetterB, 'H');
  EXPECT_FALSE(page->Value(K::SNMask).enabled);
}

// Choosing mode 1 does not store the custom text, unlike choosing mode 4. Leaving the page stores
// StartSerial whatever the mode is.
TEST_F(TestPageTest, AnotherModeStillStoresTheCustomTextWhenLeft) {
  SetBytes(record_, K::DisSN, "4");
  auto page = Open(FAMILY_427);
  page->Value(K::StartSerial).text = "0000000000FF";
  page->Value(K::DisSN).index = 1;
  page->OnListChosen(K::DisSN);
  EXPECT_NE(std::string(record_.StartSerial, 12), "0000000000FF");
  page->KillActive();
  EXPECT_EQ(std::string(record_.StartSerial, 12), "0000000000FF");
  // DisSN is stored as the digit character of the chosen index, not as the index value.
  EXPECT_EQ(record_.DisSN, '1');
}

// The text typed into SNMask, the 14 bytes expected in the record, the text the edit shows after
// leaving, and whether the kMaskTooFewDigits message appears.
struct MaskCase {
  std::string typed;
  std::string mask;
  std::string shown;
  bool message;
};

std::string Name(const MaskCase& c) { return ::trevik::test::CaseName({"Typed", c.typed}); }
void PrintTo(const MaskCase& c, std::ostream* out) { *out << Name(c); }

class MaskRuleTest : public TestPageTest, public ::testing::WithParamInterface<MaskCase> {};

// The record is put in the custom mode so that the mask edit is enabled. KillActive applies the
// mask rule when the page is left.
TEST_P(MaskRuleTest, StoresTheMaskOrFourteenCounterDigitsWithTheMessage) {
  SetBytes(record_, K::DisSN, "4");
  auto page = Open(FAMILY_421);
  page->Value(K::SNMask).text = GetParam().typed;
  page->KillActive();
  EXPECT_EQ(std::string(record_.SNMask, 14), GetParam().mask);
  EXPECT_EQ(page->Value(K::SNMask).text, GetParam().shown);
  std::vector<std::string> expected;
  // At most one message is expected, and only the too-few-digits one.
  if (GetParam().message) expected.push_back(std::string(kMaskTooFewDigits));
  EXPECT_EQ(output_.messages, expected);
}

// Short text is padded with '#' to 14 characters, e.g. "AB##" becomes "AB############". Ten
// letters keep four '#' and pass. Eleven letters leave three '#': the edit shows the padded text,
// but the record gets 14 '#' and the message appears. The all-digit case with three '#' fails the
// same way. Empty text gives 14 '#' with no message.
INSTANTIATE_TEST_SUITE_P(Masks, MaskRuleTest,
                         ::testing::Values(MaskCase{"###12345678901", std::string(14, '#'), "###12345678901", true},
                                           MaskCase{"AB##", "AB############", "AB############", false},
                                           MaskCase{"ABCDEFGHIJ", "ABCDEFGHIJ####", "ABCDEFGHIJ####", false},
                                           MaskCase{"ABCDEFGHIJK", std::string(14, '#'), "ABCDEFGHIJK###", true},
                                           MaskCase{"", std::string(14, '#'), std::string(14, '#'), false}),
                         ::trevik::test::CaseNamed{});

// StoredMask on 30 characters: mask keeps the first 14, "AB" and twelve '#'. shown keeps the first
// 27, which is those 14 and then 13 of the 16 trailing characters. Twelve '#' are enough, so
// tooFew is false.
TEST(StoredMask, ReadsTwentySevenCharactersAndStoresFourteen) {
  MaskResult result = StoredMask("AB############0123456789ABCDEF");
  EXPECT_EQ(result.mask, "AB############");
  EXPECT_EQ(result.shown, "AB############0123456789ABC");
  EXPECT_FALSE(result.tooFew);
}

// A family, a serial mode, and whether OnTextEdited cuts the mask edit to 14 characters.
struct TrimCase {
  ChipFamily family;
  int mode;
  bool trims;
};

std::string Name(const TrimCase& c) {
  return ::trevik::test::CaseName({::trevik::test::FamilyWord(c.family), "Mode" + std::to_string(c.mode)});
}
void PrintTo(const TrimCase& c, std::ostream* out) { *out << Name(c); }

class MaskTrimTest : public TestPageTest, public ::testing::WithParamInterface<TrimCase> {};

// The edit gets 16 characters. Only the custom mode in the trimming families cuts them to 14, and
// the cut happens on the edit event itself.
TEST_P(MaskTrimTest, TheMaskEditKeepsFourteenCharactersInTheCustomMode) {
  auto page = Open(GetParam().family);
  page->Value(K::DisSN).index = GetParam().mode;
  page->OnListChosen(K::DisSN);
  page->Value(K::SNMask).text = std::string(14, '#') + "12";
  page->OnTextEdited(K::SNMask);
  EXPECT_EQ(page->Value(K::SNMask).text.size(), GetParam().trims ? 14u : 16u);
}

// FAMILY_JQMUFD keeps all 16 characters even in mode 4. Mode 3 keeps them in FAMILY_421, which
// trims in mode 4.
INSTANTIATE_TEST_SUITE_P(Families, MaskTrimTest,
                         ::testing::Values(TrimCase{FAMILY_426, 4, true}, TrimCase{FAMILY_421, 4, true},
                                           TrimCase{FAMILY_427, 4, true}, TrimCase{FAMILY_JQMUFD, 4, false},
                                           TrimCase{FAMILY_421, 3, false}),
                         ::trevik::test::CaseNamed{});

// A family, and whether its SetActive in the custom mode writes the edit's text into the record
// instead of reading the record.
struct ActivateCase {
  ChipFamily family;
  bool takesCustomText;
};

std::string Name(const ActivateCase& c) { return ::trevik::test::CaseName({::trevik::test::FamilyWord(c.family)}); }
void PrintTo(const ActivateCase& c, std::ostream* out) { *out << Name(c); }

class CustomOnActivateTest : public TestPageTest, public ::testing::WithParamInterface<ActivateCase> {};

// The record changes under the page (a Load shown on another page); coming
// back in the custom mode either keeps the custom edit's text or shows the
// record's start value.
TEST_P(CustomOnActivateTest, SetActiveInTheCustomModeTakesTheCustomEditsText) {
  // The record starts in the custom mode with "1111", so Open puts "1111" in the StartSerial edit.
  SetBytes(record_, K::DisSN, "4");
  SetBytes(record_, K::StartSerial, std::string("1111") + std::string(10, '\0'));
  auto page = Open(GetParam().family);
  // Changes the record after Open, as another page's Load would. The second SetActive then decides
  // between the edit and the record.
  SetBytes(record_, K::StartSerial, std::string("2222") + std::string(10, '\0'));
  page->SetActive();
  std::string expected = GetParam().takesCustomText ? "1111" : "2222";
  // Only the first four bytes are compared, since the rest are zero in both start values.
  EXPECT_EQ(std::string(record_.StartSerial, 4), expected);
  EXPECT_EQ(page->Value(K::StartSerial).text, expected);
}

// FAMILY_426 alone reloads "2222" from the record. The other three write the edit's "1111" back.
INSTANTIATE_TEST_SUITE_P(Families, CustomOnActivateTest,
                         ::testing::Values(ActivateCase{FAMILY_426, false}, ActivateCase{FAMILY_421, true},
                                           ActivateCase{FAMILY_427, true}, ActivateCase{FAMILY_JQMUFD, true}),
                         ::trevik::test::CaseNamed{});

// A family, the typed RW and Tolerance texts, and the one message expected from leaving the page.
struct RangeCase {
  ChipFamily family;
  std::string rw;
  std::string tolerance;
  std::string message;  // empty: the page may be left
};

std::string Name(const RangeCase& c) {
  return ::trevik::test::CaseName({::trevik::test::FamilyWord(c.family), "RW" + c.rw, "Tolerance" + c.tolerance});
}
void PrintTo(const RangeCase& c, std::ostream* out) { *out << Name(c); }

class RangeCheckTest : public TestPageTest, public ::testing::WithParamInterface<RangeCase> {};

// A refused KillActive returns false and shows its message once. StoreForCommand then returns the
// same message in its outcome for both commands.
TEST_P(RangeCheckTest, LeavingThePageOrACommandIsRefusedOutsideTheRanges) {
  const RangeCase& c = GetParam();
  auto page = Open(c.family);
  page->Value(K::RW).text = c.rw;
  page->Value(K::Tolerance).text = c.tolerance;
  EXPECT_EQ(page->KillActive(), c.message.empty());
  std::vector<std::string> shown;
  if (!c.message.empty()) shown.push_back(c.message);
  EXPECT_EQ(output_.messages, shown);

  // Each command must give the same outcome. A refusal means no file is written and the sheet
  // stays open; acceptance means the reverse.
  for (SheetCommand command : {SheetCommand::SaveAs, SheetCommand::Ok}) {
    CommandOutcome outcome = page->StoreForCommand(command);
    EXPECT_EQ(outcome.message, c.message);
    EXPECT_EQ(outcome.writeFile, c.message.empty());
    EXPECT_EQ(outcome.keepSheetOpen, !c.message.empty());
  }
  EXPECT_EQ(output_.messages, shown) << "the sheet shows a command's message";
}

// The framework's messages after the name of the field they are about.
const std::string kRwRange = "Read / Write %: Please enter an integer between 0 and 100.";
// This message is expected only for the families the cases below give a Tolerance limit.
const std::string kToleranceRange = "Bad Blocks Tolerance: Please enter an integer between 0 and 1000.";

// RW 100 passes and 150 is refused, so 100 is the top of its range. For FAMILY_426, Tolerance 1000
// passes and 1001 is refused. FAMILY_427 refuses 9999, while FAMILY_421 and FAMILY_JQMUFD accept
// it. An empty RW gives the shorter message with no range in it.
INSTANTIATE_TEST_SUITE_P(Ranges, RangeCheckTest,
                         ::testing::Values(RangeCase{FAMILY_426, "100", "1000", ""},
                                           RangeCase{FAMILY_426, "150", "0", kRwRange},
                                           RangeCase{FAMILY_426, "0", "1001", kToleranceRange},
                                           RangeCase{FAMILY_427, "0", "9999", kToleranceRange},
                                           RangeCase{FAMILY_421, "0", "9999", ""},
                                           RangeCase{FAMILY_JQMUFD, "0", "9999", ""},
                                           RangeCase{FAMILY_JQMUFD, "", "0", "Read / Write %: Please enter an integer."}),
                         ::trevik::test::CaseNamed{});

// KillActive refuses 1500, yet the record already holds it. The store is done before the refusal,
// and the refusal does not undo it.
TEST_F(TestPageTest, ARefusedToleranceIsStillStored) {
  auto page = Open(FAMILY_426);
  page->Value(K::Tolerance).text = "1500";
  EXPECT_FALSE(page->KillActive());
  EXPECT_EQ(int32_t{record_.Tolerance}, 1500);
}

// With the defaults flag, the first SetActive shows built-in values ("0", 14 '#', "1", index 1),
// not the record's RW of 77.
TEST_F(TestPageTest, WithTheDefaultsFlagThePageKeepsWhatItShowsAcrossVisits) {
  defaults_ = true;
  record_.RW = 77;
  auto page = MakeTestModel(FAMILY_427, record_, defaults_);
  page->Init();
  page->SetActive();
  EXPECT_EQ(page->Value(K::RW).text, "0");
  EXPECT_EQ(page->Value(K::SNMask).text, std::string(14, '#'));
  EXPECT_EQ(page->Value(K::SNInterval).text, "1");
  EXPECT_EQ(page->Value(K::VoltageCtrl).index, 1);
  EXPECT_EQ(int32_t{record_.RW}, 77) << "the record stays untouched until the page is left";
  // After leaving and coming back, the page shows the "33" it stored and no longer its built-in
  // "0". Its shown values persist across visits.
  page->Value(K::RW).text = "33";
  page->KillActive();
  page->SetActive();
  EXPECT_EQ(page->Value(K::RW).text, "33");
  EXPECT_EQ(int32_t{record_.RW}, 33);
}

// A family and the controls whose lock the gesture lifts, in any order.
struct GestureCase {
  ChipFamily family;
  std::vector<K> unlocked;
};

std::string Name(const GestureCase& c) { return ::trevik::test::CaseName({::trevik::test::FamilyWord(c.family)}); }
void PrintTo(const GestureCase& c, std::ostream* out) { *out << Name(c); }

class TestGestureTest : public TestPageTest, public ::testing::WithParamInterface<GestureCase> {};

// Every control for which IsUnlockable answers true is collected. Both lists are sorted so that
// the order of Controls() does not matter.
TEST_P(TestGestureTest, TheGestureUnlocksTheTemplateDisabledControlsButTheSerialEdits) {
  auto page = Open(GetParam().family);
  std::vector<K> unlocked;
  for (const PageControl& control : page->Controls())
    if (page->IsUnlockable(control.field)) unlocked.push_back(control.field);
  std::sort(unlocked.begin(), unlocked.end());
  std::vector<K> expected = GetParam().unlocked;
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(unlocked, expected);
}

// FAMILY_426 unlocks four controls, FAMILY_421 eleven, FAMILY_427 six and FAMILY_JQMUFD seven. No
// list contains StartSerial or SNMask.
INSTANTIATE_TEST_SUITE_P(Families, TestGestureTest,
                         ::testing::Values(GestureCase{FAMILY_426,
                                                       {K::PowerConsumption, K::Cycle, K::DiskErase, K::InitialErase}},
                                           GestureCase{FAMILY_421,
                                                       {K::PowerConsumption, K::PWRManagement, K::VoltageCtrl, K::Cycle,
                                                        K::PSCOption, K::ReneasePerformance, K::WriteDisturb,
                                                        K::HynixOption, K::DiskErase, K::InitialErase, K::Density}},
                                           GestureCase{FAMILY_427,
                                                       {K::PowerConsumption, K::PWRManagement, K::VoltageCtrl, K::Cycle,
                                                        K::DiskErase, K::InitialErase}},
                                           GestureCase{FAMILY_JQMUFD,
                                                       {K::PowerConsumption, K::PWRManagement, K::VoltageCtrl, K::Cycle,
                                                        K::HynixOption, K::DiskErase, K::InitialErase}}),
                         ::trevik::test::CaseNamed{});

// cycle points into q427's controls, so it is read only while q427 is alive. The later pages are
// opened into their own variables for the same reason.
TEST_F(TestPageTest, TheFamiliesDifferInTheirCycleEntriesAndGroupTexts) {
  auto q427 = Open(FAMILY_427);
  const PageControl* cycle = nullptr;
  for (const PageControl& control : q427->Controls())
    if (control.field == K::Cycle) cycle = &control;
  ASSERT_NE(cycle, nullptr);
  EXPECT_EQ(std::vector<std::string_view>(cycle->entries.begin(), cycle->entries.end()),
            (std::vector<std::string_view>{"Default", "66", "100", "133", "166"}));
  // FAMILY_426's Tolerance group text names its least value of 20, which the tolerance table below
  // bears out. Its second Cycle entry is "30", where FAMILY_427's is "66".
  auto q426 = Open(FAMILY_426);
  for (const PageControl& control : q426->Controls()) {
    if (control.field == K::Tolerance) {
      EXPECT_EQ(control.group, "Bad Blocks Tolerance Option (0 = default, min = 20)");
    }
    if (control.field == K::Cycle) {
      EXPECT_EQ(control.entries[1], "30");
    }
  }
  // The group text is compared exactly as the page shows it, including the space before the
  // closing parenthesis.
  auto jqm = Open(FAMILY_JQMUFD);
  for (const PageControl& control : jqm->Controls()) {
    if (control.field == K::HynixOption) {
      EXPECT_EQ(control.group, "Flash Write(Hynix Need )");
    }
  }
}

// A family, the command, the typed Tolerance, and the value the command stores.
struct ToleranceCase {
  ChipFamily family;
  SheetCommand command;
  int32_t typed;
  int32_t stored;
};

std::string Name(const ToleranceCase& c) {
  return ::trevik::test::CaseName({::trevik::test::FamilyWord(c.family),
                                   c.command == SheetCommand::SaveAs ? "SaveAs" : "OK",
                                   "Typed" + std::to_string(c.typed)});
}
void PrintTo(const ToleranceCase& c, std::ostream* out) { *out << Name(c); }

class ToleranceRuleTest : public TestPageTest, public ::testing::WithParamInterface<ToleranceCase> {};

// Every typed value is inside the accepted range, so each command writes the file. The case checks
// only what is stored.
TEST_P(ToleranceRuleTest, ACommandRaisesASmallToleranceToTheFamilysLeast) {
  const ToleranceCase& c = GetParam();
  auto page = Open(c.family);
  page->Value(K::Tolerance).text = std::to_string(c.typed);
  EXPECT_TRUE(page->StoreForCommand(c.command).writeFile);
  EXPECT_EQ(int32_t{record_.Tolerance}, c.stored);
  // SheetTolerance is the same rule as a plain function of family, command and typed value. It
  // must agree with what the page stores.
  EXPECT_EQ(SheetTolerance(c.family, c.command, c.typed), c.stored);
}

// Short names that keep each row of the table below on one line.
constexpr SheetCommand kSave = SheetCommand::SaveAs;
constexpr SheetCommand kOk = SheetCommand::Ok;

// A typed 0 stays 0 everywhere. FAMILY_426 and FAMILY_427 raise 2 and 5 to 20 under both commands.
// FAMILY_421 does so under SaveAs, but under Ok it raises 2 to 3 and keeps 5. FAMILY_JQMUFD keeps
// every typed value.
INSTANTIATE_TEST_SUITE_P(
    Families, ToleranceRuleTest,
    ::testing::Values(ToleranceCase{FAMILY_426, kSave, 0, 0}, ToleranceCase{FAMILY_426, kSave, 2, 20},
                      ToleranceCase{FAMILY_426, kSave, 5, 20}, ToleranceCase{FAMILY_426, kSave, 20, 20},
                      ToleranceCase{FAMILY_426, kOk, 0, 0}, ToleranceCase{FAMILY_426, kOk, 2, 20},
                      ToleranceCase{FAMILY_426, kOk, 5, 20}, ToleranceCase{FAMILY_426, kOk, 20, 20},
                      ToleranceCase{FAMILY_421, kSave, 0, 0}, ToleranceCase{FAMILY_421, kSave, 2, 20},
                      ToleranceCase{FAMILY_421, kSave, 5, 20}, ToleranceCase{FAMILY_421, kSave, 20, 20},
                      ToleranceCase{FAMILY_421, kOk, 0, 0}, ToleranceCase{FAMILY_421, kOk, 2, 3},
                      ToleranceCase{FAMILY_421, kOk, 5, 5}, ToleranceCase{FAMILY_421, kOk, 20, 20},
                      ToleranceCase{FAMILY_427, kSave, 0, 0}, ToleranceCase{FAMILY_427, kSave, 2, 20},
                      ToleranceCase{FAMILY_427, kSave, 5, 20}, ToleranceCase{FAMILY_427, kSave, 20, 20},
                      ToleranceCase{FAMILY_427, kOk, 0, 0}, ToleranceCase{FAMILY_427, kOk, 2, 20},
                      ToleranceCase{FAMILY_427, kOk, 5, 20}, ToleranceCase{FAMILY_427, kOk, 20, 20},
                      ToleranceCase{FAMILY_JQMUFD, kSave, 0, 0}, ToleranceCase{FAMILY_JQMUFD, kSave, 2, 2},
                      ToleranceCase{FAMILY_JQMUFD, kSave, 5, 5}, ToleranceCase{FAMILY_JQMUFD, kSave, 20, 20},
                      ToleranceCase{FAMILY_JQMUFD, kOk, 0, 0}, ToleranceCase{FAMILY_JQMUFD, kOk, 2, 2},
                      ToleranceCase{FAMILY_JQMUFD, kOk, 5, 5}, ToleranceCase{FAMILY_JQMUFD, kOk, 20, 20}),
    ::trevik::test::CaseNamed{});

}  // namespace
}  // namespace trevik::settings
