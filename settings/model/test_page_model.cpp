/*
 * Builds each family's Test Setting page model from one shared control table, filtered by family
 * bits and adjusted by a per-family row. TestPageModel extends PageModel's load and store with the
 * serial-number rules. Loading fills every control and then applies the chosen serial mode.
 * Storing writes every control, sets the serial letters from DisSN and replaces the mask with
 * StoredMask's result. Range checks cover R/W % and, where the family row gives a maximum, the
 * tolerance. Save as and OK pass the stored tolerance through SheetTolerance.
 */
#include "settings/model/test_page_model.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "params/file/decimal_text.h"
#include "settings/model/tolerance_rule.h"
#include "shared/platform/message_sink.h"

namespace trevik::settings {
namespace {

using K = EepKey;
using C = FieldCodec;
using Kind = ControlKind;

constexpr std::string_view kDisableEnable[] = {"Disable", "Enable"};
constexpr std::string_view kCapacities[] = {"Auto", "  32", "  64", " 128", " 256",
                                            " 512", "1024", "2048", "4096", "8192"};
constexpr std::string_view kChips[] = {"Auto", "1", "2", "4", "8"};
constexpr std::string_view kChannels[] = {"Non Check", "Single", "Dual"};
constexpr std::string_view kUsbModes[] = {"Non Check", "2.0"};
constexpr std::string_view kSerialModes[] = {
    "Enable Serial Number Generation", "Don't Change Serial Number", "Clear Device Serial Number",
    "Random Serial Number Generation", "Enable Serial Number Custom Define"};
constexpr std::string_view kVoltages[] = {"Low", "Medium", "High"};
constexpr std::string_view kCycles[] = {"Default", "30", "50", "66", "83"};
// Used only by QD427; TestControls puts the family row's cycle list on the Cycle control.
constexpr std::string_view kCycles427[] = {"Default", "66", "100", "133", "166"};
constexpr std::string_view kFlashWrites[] = {"Default", "Disable Cache Program", "Disable Copy Back",
                                             "Dis CacheProg/CopyBack"};
constexpr std::string_view kPerformances[] = {"Default", "High", "Fail-Safe"};
constexpr std::string_view kDensities[] = {"Default Density", "High Density", "Ultra Density",
                                           "Tolerance Density"};
// The page's single note, returned by Notes().
constexpr std::string_view kNotes[] = {"Note : It can't be partitioned if choosing Clear Device Serial Number"};

// The common tolerance group text; QD426's row replaces it with its own.
constexpr std::string_view kToleranceGroup = "Bad Blocks Tolerance Option (0 = default , min = by flash) ";

// The families a control is on.
enum : uint8_t { k426 = 1, k421 = 2, k427 = 4, kJqm = 8, kAll = 15 };

// A control together with the bit set of families whose page shows it. For example, VoltageCtrl
// has k421|k427|kJqm, so it is left off QD426's page.
struct TestRow {
  uint8_t families;
  PageControl control;
};

// The controls of the fullest page and the JQM-UFD delay edits, in the
// order the page shows them.
const TestRow kRows[] = {
    {kAll, {.field = K::DiskErase, .kind = Kind::kList, .codec = C::kList, .label = "Whole Disk Erase",
            .group = "Erase Option", .entries = kDisableEnable, .templateDisabled = true}},
    {kAll, {.field = K::InitialErase, .kind = Kind::kCheck, .codec = C::kCheckDigit,
            .label = "Erase Before Initialization", .group = "Erase Option", .templateDisabled = true}},
    {kAll, {.field = K::SizeCheck, .kind = Kind::kList, .codec = C::kList, .label = "Capacity",
            .group = "Disk Check Option", .suffix = "MBytes", .entries = kCapacities}},
    {kAll, {.field = K::Chip, .kind = Kind::kList, .codec = C::kList, .label = "Flash",
            .group = "Disk Check Option", .suffix = "Chips", .entries = kChips}},
    {kAll, {.field = K::OPMode, .kind = Kind::kList, .codec = C::kList, .label = "Operate",
            .group = "Disk Check Option", .suffix = "Channel", .entries = kChannels}},
    {kAll, {.field = K::USBMode, .kind = Kind::kList, .codec = C::kList, .label = "USB",
            .group = "Disk Check Option", .suffix = "Mode", .entries = kUsbModes}},
    {kAll, {.field = K::RW, .kind = Kind::kEdit, .codec = C::kDecimal, .label = "Read / Write %",
            .group = "Read / Write Option", .limit = 3, .input = InputChars::kDigits,
            .clamp = NumberClamp::kPercent}},
    {kAll, {.field = K::DummyW, .kind = Kind::kCheck, .codec = C::kCheckOne, .label = "Dummy Write",
            .group = "Read / Write Option"}},
    {kAll, {.field = K::DisSN, .kind = Kind::kList, .codec = C::kList, .label = "Serial Number",
            .group = "Serial Number Option", .entries = kSerialModes}},
    {kAll, {.field = K::StartSerial, .kind = Kind::kEdit, .codec = C::kSerial,
            .label = "Custom Define (Hexadecimal)", .group = "Serial Number Option", .limit = 14,
            .input = InputChars::kHex, .templateDisabled = true}},
    {kAll, {.field = K::SNMask, .kind = Kind::kEdit, .codec = C::kMask, .label = "SN Mask",
            .group = "Serial Number Option", .limit = 28,
            .templateDisabled = true}},
    {kAll, {.field = K::SNInterval, .kind = Kind::kEdit, .codec = C::kDecimal, .label = "SN Interval (DEC)",
            .group = "Serial Number Option", .suffix = "(1-99)", .limit = 2, .input = InputChars::kDigits,
            .clamp = NumberClamp::kSerialStep}},
    {kAll, {.field = K::Tolerance, .kind = Kind::kEdit, .codec = C::kDecimal, .label = "Bad Blocks Tolerance",
            .group = kToleranceGroup, .suffix = " / 1024 Blocks", .limit = 4, .input = InputChars::kDigits}},
    {kAll, {.field = K::ControllerCheck, .kind = Kind::kCheck, .codec = C::kCheckDigit,
            .label = "Controller Check", .group = "Controller Check Option"}},
    {kAll, {.field = K::PowerConsumption, .kind = Kind::kEdit, .codec = C::kDecimal,
            .label = "Power Consumption(0=default)", .group = "", .suffix = "mA (max=510,min=80)", .limit = 3,
            .input = InputChars::kDigits, .templateDisabled = true,
            .clamp = NumberClamp::kMilliamps}},
    {k421 | k427 | kJqm,
     {.field = K::VoltageCtrl, .kind = Kind::kList, .codec = C::kListOrDefault, .label = "Voltage",
      .group = "Voltage Setting", .entries = kVoltages, .templateDisabled = true}},
    {k421 | k427 | kJqm,
     {.field = K::PWRManagement, .kind = Kind::kList, .codec = C::kListOrDefault, .label = "Power Management",
      .group = "Voltage Setting", .entries = kDisableEnable, .templateDisabled = true}},
    {kAll, {.field = K::Cycle, .kind = Kind::kList, .codec = C::kListOrDefault, .label = "R/W Cycle Option",
            .group = "", .suffix = "ns", .entries = kCycles, .templateDisabled = true}},
    {k421 | kJqm,
     {.field = K::HynixOption, .kind = Kind::kList, .codec = C::kListOrDefault, .label = "",
      .group = "Flash Write(K7GX,Hynix Need )", .entries = kFlashWrites, .templateDisabled = true}},
    {k421, {.field = K::ReneasePerformance, .kind = Kind::kList, .codec = C::kListOrDefault, .label = "",
            .group = "Flash Performance(M3BX,AGAND Need)", .entries = kPerformances, .templateDisabled = true}},
    {k421, {.field = K::PSCOption, .kind = Kind::kCheck, .codec = C::kCheckOne, .label = "PSC AGAND",
            .group = "", .templateDisabled = true}},
    {k421, {.field = K::WriteDisturb, .kind = Kind::kCheck, .codec = C::kCheckDigit,
            .label = "Write Disturbance Disable", .group = "", .templateDisabled = true}},
    {k421, {.field = K::Density, .kind = Kind::kList, .codec = C::kList, .label = "4Gb Capacity Option",
            .group = "", .entries = kDensities, .templateDisabled = true}},
    {kJqm, {.field = K::msDelay, .kind = Kind::kEdit, .codec = C::kHexByte, .label = "ms Delay",
            .group = "LCD Delay Option ( HEX Input )", .limit = 2, .input = InputChars::kHex}},
    {kJqm, {.field = K::usDelay, .kind = Kind::kEdit, .codec = C::kHexByte, .label = "us Delay",
            .group = "LCD Delay Option ( HEX Input )", .limit = 2, .input = InputChars::kHex}},
};

// What the families' test pages differ in besides their controls.
struct TestFamily {
  ChipFamily family;
  uint8_t bit;
  std::string_view toleranceGroup;                    // empty: the common text
  std::span<const std::string_view> cycles;
  std::string_view flashWriteGroup;                   // empty: the common text
  // The inclusive upper bound of the tolerance check. With nullopt, as for QD421 and JQM-UFD, the
  // tolerance is not range-checked at all.
  std::optional<int> toleranceMax;                    // the range check of the tolerance, from 0
  // False only for JQM-UFD, whose mask edit is not cut while typing.
  bool trimsMask;                                     // the mask edit keeps 14 characters in mode 4
  // False only for QD426, which leaves the custom serial to the normal store.
  bool storesCustomOnActivate;                        // set-active in mode 4 takes the custom edit's text
};

const TestFamily kFamilies[] = {
    {FAMILY_426, k426, "Bad Blocks Tolerance Option (0 = default, min = 20)", kCycles, "", 1000, true, false},
    {FAMILY_421, k421, "", kCycles, "", std::nullopt, true, true},
    {FAMILY_427, k427, "", kCycles427, "", 1000, true, true},
    {FAMILY_JQMUFD, kJqm, "", kCycles, "Flash Write(Hynix Need )", std::nullopt, false, true},
};

// An unknown family falls back to QD426's row, the first in kFamilies.
const TestFamily& FamilyRow(ChipFamily family) {
  for (const TestFamily& row : kFamilies)
    if (row.family == family) return row;
  return kFamilies[0];
}

// Walks kRows in page order and keeps each row whose mask has the family's bit. For QD426 (bit 1),
// the rows masked 14 (k421|k427|kJqm) and those without k426 drop out, leaving the 16 rows marked
// kAll.
std::vector<PageControl> TestControls(const TestFamily& f) {
  std::vector<PageControl> controls;
  for (const TestRow& row : kRows) {
    if (!(row.families & f.bit)) continue;
    PageControl control = row.control;
    if (control.field == K::Tolerance && !f.toleranceGroup.empty()) control.group = f.toleranceGroup;
    // The Cycle list always comes from the family row, so the kCycles in kRows is always
    // overwritten.
    if (control.field == K::Cycle) control.entries = f.cycles;
    if (control.field == K::HynixOption && !f.flashWriteGroup.empty()) control.group = f.flashWriteGroup;
    controls.push_back(control);
  }
  return controls;
}

// A number edit's text against its range: no digits, or a value outside it.
std::optional<std::string> NumberRangeProblem(std::string_view text, int64_t low, int64_t high) {
  size_t start = text.find_first_not_of(" \t");
  if (start == std::string_view::npos || text.find_first_of("0123456789", start) == std::string_view::npos)
    return std::string("Please enter an integer.");
  int64_t value = LeadingDecimal(text);
  if (value < low || value > high)
    return "Please enter an integer between " + std::to_string(low) + " and " + std::to_string(high) + ".";
  return std::nullopt;
}

class TestPageModel : public PageModel {
 public:
  // The controls are built from the family row before PageModel receives them. family_ refers to a
  // static kFamilies row, so it outlives the model.
  TestPageModel(const TestFamily& family, DeviceParamRecord& record, const bool& useDefaults)
      : PageModel(PageKind::TestSetting, "Test Setting", TestControls(family), family.family, record, useDefaults),
        family_(family) {}

  std::span<const std::string_view> Notes() const override { return kNotes; }

  // On a record not flagged as defaults, and already in custom serial mode, the custom edit's text
  // is stored into the record before PageModel::SetActive runs.
  void SetActive() override {
    if (!useDefaults_ && family_.storesCustomOnActivate && RecordMode() == kCustomSerialMode)
      StoreCustomSerial();
    PageModel::SetActive();
  }

  void OnListChosen(EepKey field) override {
    if (field == K::DisSN) ApplySerialMode();
  }

  // Applies only in custom serial mode on families that trim: mask text longer than the record's
  // SNMask array is cut to that length as it is typed.
  void OnTextEdited(EepKey field) override {
    if (field != K::SNMask || !family_.trimsMask || Value(K::DisSN).index != kCustomSerialMode) return;
    std::string& text = Value(K::SNMask).text;
    if (text.size() > std::size(record_.SNMask)) text.resize(std::size(record_.SNMask));
  }

  // The custom serial and mask edits never unlock, whatever PageModel allows for them; their
  // enabled state follows the serial mode instead.
  bool IsUnlockable(EepKey field) const override {
    return field != K::StartSerial && field != K::SNMask && PageModel::IsUnlockable(field);
  }

 private:
  // Reads the record's DisSN as an index among the five serial modes.
  int RecordMode() const { return ListIndex(record_.DisSN, std::size(kSerialModes)); }

  void StoreCustomSerial() {
    StoreControl(Controls()[IndexOf(K::StartSerial)], Value(K::StartSerial), record_);
  }

  // Empty mask positions become counter digits, in the record too.
  void FillMaskInRecord() {
    for (char& c : record_.SNMask)
      if (c == '\0') c = '#';
  }

  void LoadPage() override {
    // Loading runs before ApplySerialMode, so the mode applied is the one just loaded from the
    // record.
    LoadAll();
    ApplySerialMode();
  }

  // The serial letters follow the chosen mode; the custom edits are open
  // only in the custom mode, whose text is stored at once; the mask edit
  // shows the record's mask again.
  void ApplySerialMode() {
    // Takes the mode from the list control rather than the record, so a mode just chosen takes
    // effect before any store.
    int mode = Value(K::DisSN).index;
    SetSerialLetters(record_, ListChar(mode));
    bool custom = mode == kCustomSerialMode;
    Value(K::StartSerial).enabled = custom;
    Value(K::SNMask).enabled = custom;
    // In custom mode, the custom edit's text reaches the record at once, not only at the next
    // StorePage.
    if (custom) StoreCustomSerial();
    FillMaskInRecord();
    // Reloading the edit after filling the record makes it show the '#'-padded mask.
    LoadControl(Controls()[IndexOf(K::SNMask)], record_, Value(K::SNMask));
  }

  // StoreAll runs first, so the DisSN read next is the one just stored. The record gets the
  // 14-character mask, or all '#' when it has too few counters, while the edit keeps StoredMask's
  // shown text.
  void StorePage() override {
    StoreAll();
    SetSerialLetters(record_, record_.DisSN);
    MaskResult mask = StoredMask(Value(K::SNMask).text);
    std::memcpy(record_.SNMask, mask.mask.data(), sizeof record_.SNMask);
    Value(K::SNMask).text = mask.shown;
    if (mask.tooFew) ShowMessage(kMaskTooFewDigits);
  }

  std::optional<RangeFault> RangeProblem() const override {
    // R/W % is checked first; a fault there is returned without checking the tolerance, so only
    // one fault is reported at a time.
    if (auto fault = RangeFaultOf(K::RW, 100)) return fault;
    // Applies to QD426 and QD427, both of which range-check the tolerance from 0 to 1000.
    if (family_.toleranceMax) return RangeFaultOf(K::Tolerance, *family_.toleranceMax);
    return std::nullopt;
  }

  // The framework's message after the name of the edit it is about.
  std::optional<RangeFault> RangeFaultOf(EepKey field, int64_t high) const {
    std::optional<std::string> problem = NumberRangeProblem(Value(field).text, 0, high);
    if (!problem) return std::nullopt;
    // Example: R/W text "150" gives a fault on RW reading "Read / Write %: Please enter an integer
    // between 0 and 100.".
    return RangeFault{field, std::string(Controls()[IndexOf(field)].label) + ": " + *problem};
  }

  // A small tolerance is raised for Save as and OK.
  void StoreCommandRules(SheetCommand command) override {
    record_.Tolerance = SheetTolerance(family_.family, command, record_.Tolerance);
  }

  const TestFamily& family_;
};

}  // namespace

// Copies at most 27 characters into a 28-byte NUL buffer. Within the first 14 positions, each NUL
// becomes '#' and each '#' counts as a counter position. Example: "AB12" becomes "AB12##########"
// with 10 counters, used as both mask and shown text.
MaskResult StoredMask(std::string_view text) {
  constexpr size_t kMaskWidth = 14;
  std::string buffer(28, '\0');
  std::copy_n(text.begin(), std::min<size_t>(text.size(), 27), buffer.begin());
  int counters = 0;
  for (size_t i = 0; i < kMaskWidth; ++i) {
    if (buffer[i] == '\0') buffer[i] = '#';
    if (buffer[i] == '#') ++counters;
  }
  MaskResult result;
  // Fewer than four counters is too few. Example: "ABCDEFGHIJK#" is padded to "ABCDEFGHIJK###"
  // with 3 counters, so the stored mask becomes 14 '#'.
  result.tooFew = counters < 4;
  result.mask = result.tooFew ? std::string(kMaskWidth, '#') : buffer.substr(0, kMaskWidth);
  // The shown text runs to the first NUL, so typed text longer than 14 characters is kept whole
  // here, while the mask keeps only its first 14.
  result.shown = buffer.substr(0, buffer.find('\0'));
  return result;
}

// A family without a kFamilies row gets QD426's test page.
std::unique_ptr<PageModel> MakeTestModel(ChipFamily family, DeviceParamRecord& record, const bool& useDefaults) {
  return std::make_unique<TestPageModel>(FamilyRow(family), record, useDefaults);
}

}  // namespace trevik::settings
