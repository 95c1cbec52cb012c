/*
 * Builds each chip family's vendor data page model. A per-family row picks the page title and
 * whether two USB string descriptor edits follow the fixed identity controls. The model reloads
 * the record every time it is shown, except on a first showing while defaults are in use. It adds
 * one note about FAT32 and capacity.
 */
#include "settings/model/vendor_page_model.h"

namespace trevik::settings {
namespace {

using K = EepKey;
using C = FieldCodec;
using Kind = ControlKind;

constexpr std::string_view kDiskTypes[] = {"Removable", "Fixed"};
constexpr std::string_view kFileSystems[] = {"FAT", "FAT32"};
constexpr std::string_view kIdleModes[] = {"OFF", "ON"};
constexpr std::string_view kBlinkIntervals[] = {"Always ON", "   1 Sec", " 0.5 Sec", "0.25 Sec"};
constexpr std::string_view kNotes[] = {"Capacity <= 64MB can't use FAT32"};

// What the families' vendor pages differ in.
struct VendorFamily {
  ChipFamily family;
  std::string_view title;
  bool usbStrings;  // the two USB string descriptors
};

// Only FAMILY_427 gets the longer title and the string descriptor edits.
constexpr VendorFamily kFamilies[] = {
    {FAMILY_426, "Vendor Data", false},
    {FAMILY_421, "Vendor Data", false},
    {FAMILY_427, "Storage Vendor Data", true},
    {FAMILY_JQMUFD, "Vendor Data", false},
};

// A family missing from the table falls back to the first row, FAMILY_426's.
const VendorFamily& FamilyRow(ChipFamily family) {
  for (const VendorFamily& row : kFamilies)
    if (row.family == family) return row;
  return kFamilies[0];
}

// The vector's order is the order of the page's widgets and values. Groups are laid out by their
// first control, so the ungrouped controls come first and "String Descriptor" comes last. Its
// 31-character free texts are longer than 16, so each gets its own line under its label.
std::vector<PageControl> VendorControls(const VendorFamily& f) {
  std::vector<PageControl> controls = {
      {.field = K::VendorName, .kind = Kind::kEdit, .codec = C::kBlankText, .label = "Vendor Name",
       .group = "", .limit = 8},
      {.field = K::ProductName, .kind = Kind::kEdit, .codec = C::kBlankText, .label = "Product Name",
       .group = "", .limit = 16},
      {.field = K::Revision, .kind = Kind::kEdit, .codec = C::kBlankText, .label = "Revision",
       .group = "", .limit = 4},
      {.field = K::VID, .kind = Kind::kEdit, .codec = C::kZeroPadded, .label = "USB VID", .group = "",
       .limit = 4, .input = InputChars::kHex},
      {.field = K::PID, .kind = Kind::kEdit, .codec = C::kZeroPadded, .label = "USB PID", .group = "",
       .limit = 4, .input = InputChars::kHex},
      {.field = K::VolumeID, .kind = Kind::kEdit, .codec = C::kBlankText, .label = "Disk Volume Label",
       .group = "", .limit = 11, .input = InputChars::kVolumeLabel},
      {.field = K::DiskType, .kind = Kind::kList, .codec = C::kList, .label = "Disk Type", .group = "",
       .entries = kDiskTypes},
      {.field = K::FileSystem, .kind = Kind::kList, .codec = C::kList, .label = "File System", .group = "",
       .entries = kFileSystems},
      {.field = K::IdleMode, .kind = Kind::kList, .codec = C::kList, .label = "Idle Mode", .group = "",
       .entries = kIdleModes},
      {.field = K::BlinkInterval, .kind = Kind::kList, .codec = C::kList, .label = "Blink Interval",
       .group = "", .entries = kBlinkIntervals},
      {.field = K::DGSupprt, .kind = Kind::kCheck, .codec = C::kCheckOne, .label = "Downgrade Flash Support",
       .group = "Downgrade Flash Option", .templateDisabled = true},
      {.field = K::Auto, .kind = Kind::kCheck, .codec = C::kCheckOne, .label = "AutoRefresh When Finish",
       .group = "Auto Refresh Option"},
  };
  // Appended after the others, so the indexes of the twelve common controls are the same for every
  // family.
  if (f.usbStrings) {
    controls.push_back({.field = K::iManufacturer, .kind = Kind::kEdit, .codec = C::kNulText,
                     .label = "iManufacturer String for all devices", .group = "String Descriptor",
                     .limit = 31});
    controls.push_back({.field = K::StorageiProduct, .kind = Kind::kEdit, .codec = C::kNulText,
                     .label = "iProduct String", .group = "String Descriptor", .limit = 31});
  }
  return controls;
}

// Loads the record whenever the page is shown, but keeps the built-in
// defaults that the first activation shows while the family's file could
// not be read; leaving the page stores every control.
class VendorPageModel : public PageModel {
 public:
  VendorPageModel(const VendorFamily& family, DeviceParamRecord& record, const bool& useDefaults)
      : PageModel(PageKind::VendorData, family.title, VendorControls(family), family.family, record, useDefaults) {}

  std::span<const std::string_view> Notes() const override { return kNotes; }

  // The defaults the first activation shows stay until the page is left.
  void SetActive() override {
    // True only on the first call while defaults are in use. Then the built-in defaults stay on
    // screen instead of the record's values.
    bool keepDefaults = firstActivation_ && useDefaults_;
    // Cleared before any load, so every later activation loads the page whatever useDefaults_
    // says.
    firstActivation_ = false;
    if (!keepDefaults) LoadPage();
  }

 private:
  bool firstActivation_ = true;
};

}  // namespace

std::unique_ptr<PageModel> MakeVendorModel(ChipFamily family, DeviceParamRecord& record,
                                           const bool& useDefaults) {
  return std::make_unique<VendorPageModel>(FamilyRow(family), record, useDefaults);
}

}  // namespace trevik::settings
