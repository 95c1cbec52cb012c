// How every kind of control meets its field: what a load shows and what a
// store writes, one row per case.
#include <gtest/gtest.h>

#include "tests/settings_pages/page_test_support.h"
#include "tests/support/test_support.h"

namespace trevik::settings {
namespace {

using K = EepKey;
using namespace std::string_literals;
using test::Bytes;
using test::SetBytes;

// The four bytes of an int32 as they lie in memory, so a case can give an integer field as raw
// bytes.
std::string Int32(int32_t value) { return std::string(reinterpret_cast<const char*>(&value), sizeof value); }
// A single byte with the given value, for one-byte numeric fields.
std::string Byte(int value) { return std::string(1, static_cast<char>(value)); }

// What a control shows, as text: an edit's text, a list's index, a check
// box's state.
std::string Shown(const PageModel& model, EepKey field) {
  // The first control bound to the field decides how it is shown. A field with no control on the
  // page gives "(absent)", which the cases use for fields a family's page lacks.
  for (size_t i = 0; i < model.Controls().size(); ++i) {
    if (model.Controls()[i].field != field) continue;
    const ControlValue& v = model.Value(field);
    switch (model.Controls()[i].kind) {
      case ControlKind::kEdit: return v.text;
      case ControlKind::kList: return std::to_string(v.index);
      case ControlKind::kCheck: return v.checked ? "checked" : "unchecked";
    }
  }
  return "(absent)";
}

// Sets a control as the operator would: an edit's text, a list's index, a
// check box's state ("checked"/"unchecked").
void Enter(PageModel& model, EepKey field, const std::string& input) {
  // A field with no control is left as it is. A list's input goes through std::stoi, so it must
  // start with a number, and any input other than "checked" clears a check box.
  for (const PageControl& control : model.Controls()) {
    if (control.field != field) continue;
    ControlValue& v = model.Value(field);
    if (control.kind == ControlKind::kEdit) v.text = input;
    if (control.kind == ControlKind::kList) v.index = std::stoi(input);
    if (control.kind == ControlKind::kCheck) v.checked = input == "checked";
  }
}

// Every kind not named here, the composite devices page included, is named CompositeDevices.
std::string_view PageWord(PageKind page) {
  switch (page) {
    case PageKind::VendorData: return "VendorData";
    case PageKind::TestSetting: return "TestSetting";
    case PageKind::PartitionSetting: return "PartitionSetting";
    default: return "CompositeDevices";
  }
}

// stored holds the raw bytes written into the field before the page loads; shown is what Shown
// must return after Init.
struct LoadCase {
  PageKind page;
  ChipFamily family;
  EepKey field;
  std::string stored;
  std::string shown;
};

// Cases are named by page, family and the field's key.
std::string Name(const LoadCase& c) {
  return ::trevik::test::CaseName({PageWord(c.page), ::trevik::test::FamilyWord(c.family), EepField(c.field).key});
}
void PrintTo(const LoadCase& c, std::ostream* out) { *out << Name(c); }

class LoadTest : public ::testing::TestWithParam<LoadCase> {};

// Only Init runs, with no SetActive, so this checks the load alone, from a zeroed record with just
// the one field set.
TEST_P(LoadTest, ShowsTheFieldByItsEncoding) {
  const LoadCase& c = GetParam();
  DeviceParamRecord record = test::ZeroRecord();
  SetBytes(record, c.field, c.stored);
  bool defaults = false;
  auto model = test::MakeModel(c.page, c.family, record, defaults);
  model->Init();
  EXPECT_EQ(Shown(*model, c.field), c.shown);
}

// An empty 31-byte text field: every byte is zero.
const std::string kNoText(31, '\0');

// Loaded text stops at the first zero byte and loses its trailing spaces: "12\0\0" shows "12" and
// "abc     " shows "abc", while all-0xCC bytes show "". A list shows -1 for a byte outside its
// entries, as BlinkInterval "4" and DiskType 0xCC do. VoltageCtrl '\0' or 0xCC shows 1, but Cycle
// 0xCC shows 0. "2" is unchecked for DGSupprt and DummyW but checked for ControllerCheck. msDelay
// shows its byte in hex ("1f"), while SNInterval shows it in decimal ("200"). StartSerial "12
// 4G0000000000" shows "1204".
INSTANTIATE_TEST_SUITE_P(
    Fields, LoadTest,
    ::testing::Values(
        LoadCase{PageKind::VendorData, FAMILY_426, K::VID, "0B3E", "0B3E"},
        LoadCase{PageKind::VendorData, FAMILY_426, K::VID, "12\0\0"s, "12"},
        LoadCase{PageKind::VendorData, FAMILY_421, K::VendorName, "abc     ", "abc"},
        LoadCase{PageKind::VendorData, FAMILY_421, K::Revision, "1.2 ", "1.2"},
        LoadCase{PageKind::VendorData, FAMILY_427, K::VolumeID, "\xCC\xCC\xCC\xCC\xCC\xCC\xCC\xCC\xCC\xCC\xCC", ""},
        LoadCase{PageKind::VendorData, FAMILY_427, K::ProductName, "Caf\xE9            ", "Caf\xE9"},
        LoadCase{PageKind::VendorData, FAMILY_427, K::iManufacturer, "Maker  " + std::string(24, '\0'), "Maker"},
        LoadCase{PageKind::VendorData, FAMILY_427, K::StorageiProduct, std::string(31, 'P'), std::string(31, 'P')},
        LoadCase{PageKind::VendorData, FAMILY_426, K::iManufacturer, kNoText, "(absent)"},
        LoadCase{PageKind::VendorData, FAMILY_JQMUFD, K::BlinkInterval, "3", "3"},
        LoadCase{PageKind::VendorData, FAMILY_JQMUFD, K::BlinkInterval, "4", "-1"},
        LoadCase{PageKind::VendorData, FAMILY_JQMUFD, K::DiskType, "\xCC", "-1"},
        LoadCase{PageKind::VendorData, FAMILY_JQMUFD, K::Auto, "1", "checked"},
        LoadCase{PageKind::VendorData, FAMILY_JQMUFD, K::DGSupprt, "2", "unchecked"},
        LoadCase{PageKind::TestSetting, FAMILY_421, K::VoltageCtrl, "\0"s, "1"},
        LoadCase{PageKind::TestSetting, FAMILY_421, K::VoltageCtrl, "\xCC", "1"},
        LoadCase{PageKind::TestSetting, FAMILY_421, K::VoltageCtrl, "0", "0"},
        LoadCase{PageKind::TestSetting, FAMILY_421, K::Cycle, "\xCC", "0"},
        LoadCase{PageKind::TestSetting, FAMILY_421, K::Density, "\xCC", "-1"},
        LoadCase{PageKind::TestSetting, FAMILY_426, K::VoltageCtrl, "1", "(absent)"},
        LoadCase{PageKind::TestSetting, FAMILY_421, K::DummyW, "2", "unchecked"},
        LoadCase{PageKind::TestSetting, FAMILY_421, K::PSCOption, "1", "checked"},
        LoadCase{PageKind::TestSetting, FAMILY_421, K::ControllerCheck, "2", "checked"},
        LoadCase{PageKind::TestSetting, FAMILY_421, K::ControllerCheck, "\xCC", "unchecked"},
        LoadCase{PageKind::TestSetting, FAMILY_421, K::WriteDisturb, "0", "unchecked"},
        LoadCase{PageKind::TestSetting, FAMILY_427, K::InitialErase, "1", "checked"},
        LoadCase{PageKind::TestSetting, FAMILY_427, K::StartSerial, "12 4G0000000000", "1204"},
        LoadCase{PageKind::TestSetting, FAMILY_427, K::StartSerial, "00000000000A1Z", "00000000000A1"},
        LoadCase{PageKind::TestSetting, FAMILY_427, K::RW, Int32(-5), "-5"},
        LoadCase{PageKind::TestSetting, FAMILY_427, K::Tolerance, Int32(1500), "1500"},
        LoadCase{PageKind::TestSetting, FAMILY_427, K::SNInterval, Byte(200), "200"},
        LoadCase{PageKind::TestSetting, FAMILY_JQMUFD, K::msDelay, Byte(0x1F), "1f"},
        LoadCase{PageKind::TestSetting, FAMILY_JQMUFD, K::usDelay, Byte(0), "0"},
        LoadCase{PageKind::TestSetting, FAMILY_427, K::msDelay, Byte(0x1F), "(absent)"},
        LoadCase{PageKind::CompositeDevices, FAMILY_427, K::HubPID, "0427", "0427"},
        LoadCase{PageKind::CompositeDevices, FAMILY_427, K::HubiProduct, "Hub   " + std::string(25, '\0'), "Hub"},
        LoadCase{PageKind::CompositeDevices, FAMILY_427, K::FingerPrintEnable, "1", "checked"},
        LoadCase{PageKind::CompositeDevices, FAMILY_427, K::FingerPrintEnable, "\x01", "unchecked"}),
    ::trevik::test::NumberedCaseNamed{});

// before is loaded into the field, entered is typed into its control, and stored is the raw bytes
// the field must hold after KillActive.
struct StoreCase {
  PageKind page;
  ChipFamily family;
  EepKey field;
  std::string before;  // the field when the page loads
  std::string entered;
  std::string stored;
};

std::string Name(const StoreCase& c) {
  return ::trevik::test::CaseName({PageWord(c.page), ::trevik::test::FamilyWord(c.family), EepField(c.field).key});
}
void PrintTo(const StoreCase& c, std::ostream* out) { *out << Name(c); }

class StoreTest : public ::testing::TestWithParam<StoreCase> {};

// HubEnable is '1' so the composite page loads with its hub edits enabled; a disabled hub would
// lock them and rewrite the port bytes. SetActive runs before the input is entered, and KillActive
// stores it.
TEST_P(StoreTest, WritesTheControlByItsEncoding) {
  const StoreCase& c = GetParam();
  trevik::test::CapturedOutput output;
  DeviceParamRecord record = test::ZeroRecord();
  record.HubEnable = '1';
  SetBytes(record, c.field, c.before);
  bool defaults = false;
  auto model = test::MakeModel(c.page, c.family, record, defaults);
  model->Init();
  model->SetActive();
  Enter(*model, c.field, c.entered);
  model->KillActive();
  EXPECT_EQ(Bytes(record, c.field), c.stored);
}

// Hex IDs are zero-padded on the left ("12" becomes "0012", "" becomes "0000"). Text left
// unchanged keeps its old bytes ("12\0\0", "AB\0\xCC..."), while changed text is space-padded
// ("ABC     ") or zero-padded ("Maker" plus 26 zeros). A list at -1 stores 'f'. RW stores "150" as
// 100 and "12abc" as 12. PowerConsumption stores "30" as 80 and "600" or "-5" as 510. SNInterval
// stores "0", "" or an unchanged 200 as 1. msDelay reads its text as hex, so "A" becomes 0x0A.
INSTANTIATE_TEST_SUITE_P(
    Fields, StoreTest,
    ::testing::Values(
        StoreCase{PageKind::VendorData, FAMILY_426, K::VID, "0B3E", "B3E", "0B3E"},
        StoreCase{PageKind::VendorData, FAMILY_426, K::VID, "0B3E", "12", "0012"},
        StoreCase{PageKind::VendorData, FAMILY_421, K::PID, "0531", "", "0000"},
        StoreCase{PageKind::VendorData, FAMILY_421, K::PID, "12\0\0"s, "12", "12\0\0"s},
        StoreCase{PageKind::VendorData, FAMILY_427, K::VendorName, "Qd427   ", "abc", "abc     "},
        StoreCase{PageKind::VendorData, FAMILY_427, K::VendorName, "AB\0\xCC\xCC\xCC\xCC\xCC"s, "AB",
                  "AB\0\xCC\xCC\xCC\xCC\xCC"s},
        StoreCase{PageKind::VendorData, FAMILY_427, K::VendorName, "AB\0\xCC\xCC\xCC\xCC\xCC"s, "ABC", "ABC     "},
        StoreCase{PageKind::VendorData, FAMILY_427, K::Revision, "1.2 ", "1.2", "1.2 "},
        StoreCase{PageKind::VendorData, FAMILY_427, K::ProductName, "Caf\xE9            ", "Caf\xE9",
                  "Caf\xE9            "},
        StoreCase{PageKind::VendorData, FAMILY_427, K::VolumeID, std::string(11, ' '), "DISK", "DISK       "},
        StoreCase{PageKind::VendorData, FAMILY_427, K::iManufacturer, kNoText, "Maker",
                  "Maker" + std::string(26, '\0')},
        StoreCase{PageKind::VendorData, FAMILY_427, K::StorageiProduct, kNoText, std::string(31, 'P'),
                  std::string(31, 'P')},
        StoreCase{PageKind::VendorData, FAMILY_JQMUFD, K::DiskType, "0", "1", "1"},
        StoreCase{PageKind::VendorData, FAMILY_JQMUFD, K::BlinkInterval, "3", "-1", "f"},
        StoreCase{PageKind::VendorData, FAMILY_JQMUFD, K::DGSupprt, "2", "unchecked", "0"},
        StoreCase{PageKind::VendorData, FAMILY_JQMUFD, K::Auto, "0", "checked", "1"},
        StoreCase{PageKind::TestSetting, FAMILY_421, K::RW, Int32(0), "150", Int32(100)},
        StoreCase{PageKind::TestSetting, FAMILY_421, K::RW, Int32(0), "", Int32(0)},
        StoreCase{PageKind::TestSetting, FAMILY_421, K::RW, Int32(0), "12abc", Int32(12)},
        StoreCase{PageKind::TestSetting, FAMILY_426, K::PowerConsumption, Int32(0), "30", Int32(80)},
        StoreCase{PageKind::TestSetting, FAMILY_426, K::PowerConsumption, Int32(0), "600", Int32(510)},
        StoreCase{PageKind::TestSetting, FAMILY_426, K::PowerConsumption, Int32(0), "0", Int32(0)},
        StoreCase{PageKind::TestSetting, FAMILY_426, K::PowerConsumption, Int32(0), "-5", Int32(510)},
        StoreCase{PageKind::TestSetting, FAMILY_427, K::SNInterval, Byte(5), "0", Byte(1)},
        StoreCase{PageKind::TestSetting, FAMILY_427, K::SNInterval, Byte(5), "", Byte(1)},
        StoreCase{PageKind::TestSetting, FAMILY_427, K::SNInterval, Byte(5), "99", Byte(99)},
        StoreCase{PageKind::TestSetting, FAMILY_427, K::SNInterval, Byte(200), "200", Byte(1)},
        StoreCase{PageKind::TestSetting, FAMILY_JQMUFD, K::Tolerance, Int32(0), "5", Int32(5)},
        StoreCase{PageKind::TestSetting, FAMILY_JQMUFD, K::Tolerance, Int32(0), "1500", Int32(1500)},
        StoreCase{PageKind::TestSetting, FAMILY_JQMUFD, K::msDelay, Byte(0), "A", Byte(0x0A)},
        StoreCase{PageKind::TestSetting, FAMILY_JQMUFD, K::usDelay, Byte(0), "ff", Byte(0xFF)},
        StoreCase{PageKind::TestSetting, FAMILY_421, K::StartSerial, std::string(14, '\0'), "00AB",
                  "00AB" + std::string(10, '\0')},
        StoreCase{PageKind::TestSetting, FAMILY_421, K::StartSerial, "12 4G000000000", "1204", "12 4G000000000"},
        StoreCase{PageKind::TestSetting, FAMILY_421, K::SizeCheck, "0", "9", "9"},
        StoreCase{PageKind::TestSetting, FAMILY_421, K::Density, "\xCC", "-1", "f"},
        StoreCase{PageKind::TestSetting, FAMILY_421, K::VoltageCtrl, "\0"s, "1", "1"},
        StoreCase{PageKind::TestSetting, FAMILY_421, K::ControllerCheck, "\xCC", "unchecked", "0"},
        StoreCase{PageKind::TestSetting, FAMILY_421, K::WriteDisturb, "0", "checked", "1"},
        StoreCase{PageKind::CompositeDevices, FAMILY_427, K::HubPID, "0427", "12", "0012"},
        StoreCase{PageKind::CompositeDevices, FAMILY_427, K::HubPID, "0427", "A", "000A"},
        StoreCase{PageKind::CompositeDevices, FAMILY_427, K::HubPID, "0427", "", "0000"},
        StoreCase{PageKind::CompositeDevices, FAMILY_427, K::HubiProduct, kNoText, "", kNoText},
        StoreCase{PageKind::CompositeDevices, FAMILY_427, K::HubiProduct, kNoText, std::string(31, 'H'),
                  std::string(31, 'H')},
        StoreCase{PageKind::CompositeDevices, FAMILY_427, K::FingerPrintEnable, "0", "checked", "1"}),
    ::trevik::test::NumberedCaseNamed{});

// -1 becomes 'f', the same byte the store cases expect for a list with no selection.
TEST(ListChar, IsTheFirstHexadecimalDigitOfTheIndex) {
  EXPECT_EQ(ListChar(0), '0');
  EXPECT_EQ(ListChar(9), '9');
  EXPECT_EQ(ListChar(-1), 'f');
}

}  // namespace
}  // namespace trevik::settings
