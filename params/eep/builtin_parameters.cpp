/*
 * Builds each family's built-in parameter record by writing that family's rows as parameter-file
 * text from one shared value table and parsing the text with ParseEepText. Built-in values
 * therefore go through the same conversions a real file does. Only the product id and the inquiry
 * vendor differ between families. The records are built once, on the first call, and are returned
 * by reference for the rest of the run; a family not listed gets an all-zero record.
 */
#include "params/eep/builtin_parameters.h"

#include <array>
#include <string>

#include "params/eep/eep_file.h"
#include "params/eep/param_families.h"

namespace trevik {
namespace {

using K = EepKey;

struct BuiltInValue {
  EepKey key;
  std::string_view value;  // as the parameter file spells it
};

// One value per key, as a family's file would hold it; the families differ
// only in the product id and the inquiry vendor below.
constexpr BuiltInValue kValues[] = {
    {K::VID, "0B3E"}, {K::PID, "0531"}, {K::VendorName, "Vtq-531a"}, {K::ProductName, "USB2FlashStorage"},
    {K::Revision, "0.00"}, {K::VolumeID, ""}, {K::DiskType, "0"}, {K::FileSystem, "0"}, {K::IdleMode, "1"},
    {K::BlinkInterval, "3"}, {K::DummyW, "0"}, {K::RW, "0"}, {K::SNInterval, "1"}, {K::Cycle, "0"},
    {K::DiskErase, "0"}, {K::InitialErase, "0"}, {K::SizeCheck, "0"}, {K::Chip, "0"}, {K::OPMode, "0"},
    {K::USBMode, "0"}, {K::UpdateSig, "0"}, {K::DisSN, "0"}, {K::Auto, "0"}, {K::StartSerial, ""},
    {K::SNMask, "##############"}, {K::Tolerance, "0"}, {K::VoltageCtrl, "1"}, {K::PWRManagement, "0"},
    {K::HynixOption, "0"}, {K::ReneasePerformance, "0"}, {K::PSCOption, "0"}, {K::WriteDisturb, "0"},
    {K::Density, "0"}, {K::PowerConsumption, "0"}, {K::DGSupprt, "0"}, {K::ControllerCheck, "0"},
    {K::Pub1Option, "0"}, {K::SecOption, "0"}, {K::Pub2Option, "0"}, {K::AutorunOption, "0"},
    {K::LUN1ReadOnly, "0"}, {K::CDFSOnly, "0"}, {K::LUN0Autorun, "0"}, {K::AllDiskReadOnly, "0"},
    {K::Pub1Blk, "0"}, {K::SecBlk, "0"}, {K::HiddenBlk, "0"}, {K::Pub1Folder, ""}, {K::SecFolder, ""},
    {K::Pub2Folder, ""}, {K::ISOFolder, ""}, {K::ISOFile, ""}, {K::Password, ""}, {K::Hint, ""},
    {K::msDelay, "0"}, {K::usDelay, "0"}, {K::iManufacturer, "Korvan Technology"},
    {K::StorageiProduct, "USB Mass Storage Device"}, {K::HubEnable, "1"}, {K::ExtPortEnable, "1"},
    {K::ExtPortClock, "0"}, {K::FingerPrintEnable, "0"}, {K::HubiProduct, "Generic USB Hub Device"},
    {K::HubPID, "0427"},
};
// This checks only that the entry count equals EepKey::kCount; ValueOf returns an empty value for
// any key the table lacks.
static_assert(std::size(kValues) == static_cast<size_t>(EepKey::kCount));

struct FamilyIdentity {
  ChipFamily family;
  std::string_view pid;
  std::string_view vendorName;
};

constexpr FamilyIdentity kIdentities[] = {
    {FAMILY_426, "0530", "Vtq-530a"},
    {FAMILY_421, "0531", "Vtq-531a"},
    {FAMILY_427, "0531", "Qd427"},
    {FAMILY_JQMUFD, "0531", "Vtq-531a"},
};

// PID and VendorName come from the identity and override the table. For example, FAMILY_427 yields
// "0531" and "Qd427", and the parser stores the second blank-padded as "Qd427   " in
// VendorName[8].
std::string_view ValueOf(EepKey key, const FamilyIdentity& identity) {
  if (key == K::PID) return identity.pid;
  if (key == K::VendorName) return identity.vendorName;
  for (const BuiltInValue& v : kValues)
    if (v.key == key) return v.value;
  return {};
}

// The family's rows as its file would hold them, read as a file is read.
DeviceParamRecord Build(const FamilyIdentity& identity) {
  DeviceParamRecord record{};
  const ParamFamily* family = ParamFamilyOf(identity.family);
  // A family that ParamFamilyOf does not know keeps the value-initialised all-zero record.
  if (!family) return record;
  std::string text;
  for (EepKey key : family->rows)
    text.append(EepField(key).key).append(":").append(ValueOf(key, identity)).append("\r\n");
  ParseEepText(text, record);
  return record;
}

}  // namespace

const DeviceParamRecord& BuiltInParameters(ChipFamily family) {
  // The function-local static is built once, on the first call, and the language serialises
  // concurrent first calls. Every later call returns a reference into this array.
  static const std::array<DeviceParamRecord, std::size(kIdentities) + 1> records = [] {
    std::array<DeviceParamRecord, std::size(kIdentities) + 1> built{};  // the last one stays zero
    for (size_t i = 0; i < std::size(kIdentities); ++i) built[i] = Build(kIdentities[i]);
    return built;
  }();
  for (size_t i = 0; i < std::size(kIdentities); ++i)
    if (kIdentities[i].family == family) return records[i];
  // A family not in kIdentities gets the extra trailing record, which no Build call touched.
  return records.back();
}

}  // namespace trevik
