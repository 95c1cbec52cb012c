/*
 * Holds a fixed table of the four parameter-file families and looks families up in it. Each entry
 * ties a chip family and a file code to its header word, its ordered row list, its "eeprom.ini"
 * key, its default and fallback file names and its message. Each entry also binds references to
 * that family's global record, path and flags. Lookups scan the table in order and return the
 * first match or nullptr. ParamFamilyByHeader matches on the first line of a file's text, and
 * CommonEepRows reuses the QD426 rows for codes that name no family.
 */
#include "params/eep/param_families.h"

#include <array>

namespace trevik {
namespace {

using K = EepKey;

// Rows of each family's file, in the order they are written. QD426 holds
// exactly the rows every family writes.
constexpr K kRows426[] = {
    K::VID, K::PID, K::VendorName, K::ProductName, K::Revision, K::VolumeID, K::DiskType,
    K::FileSystem, K::IdleMode, K::BlinkInterval, K::DummyW, K::RW, K::SNInterval, K::Cycle,
    K::DiskErase, K::InitialErase, K::SizeCheck, K::Chip, K::OPMode, K::USBMode, K::DisSN,
    K::Auto, K::StartSerial, K::SNMask, K::Tolerance, K::PowerConsumption, K::DGSupprt,
    K::ControllerCheck, K::Pub1Option, K::SecOption, K::Pub2Option, K::Pub1Blk, K::SecBlk,
    K::Pub1Folder, K::SecFolder, K::Pub2Folder, K::Password, K::Hint,
};

// Shares QD426's first twenty rows, VID through USBMode, then puts UpdateSig before DisSN and adds
// the hidden-area and ISO rows.
constexpr K kRows421[] = {
    K::VID, K::PID, K::VendorName, K::ProductName, K::Revision, K::VolumeID, K::DiskType,
    K::FileSystem, K::IdleMode, K::BlinkInterval, K::DummyW, K::RW, K::SNInterval, K::Cycle,
    K::DiskErase, K::InitialErase, K::SizeCheck, K::Chip, K::OPMode, K::USBMode, K::UpdateSig,
    K::DisSN, K::Auto, K::StartSerial, K::SNMask, K::Tolerance, K::VoltageCtrl,
    K::PWRManagement, K::HynixOption, K::ReneasePerformance, K::PSCOption, K::WriteDisturb,
    K::Density, K::PowerConsumption, K::DGSupprt, K::ControllerCheck, K::Pub1Option,
    K::SecOption, K::Pub2Option, K::AutorunOption, K::LUN1ReadOnly, K::CDFSOnly, K::Pub1Blk,
    K::SecBlk, K::HiddenBlk, K::Pub1Folder, K::SecFolder, K::Pub2Folder, K::ISOFolder,
    K::ISOFile, K::Password, K::Hint,
};

// QD427 goes on after Hint with the storage and hub rows, iManufacturer through HubPID.
constexpr K kRows427[] = {
    K::VID, K::PID, K::VendorName, K::ProductName, K::Revision, K::VolumeID, K::DiskType,
    K::FileSystem, K::IdleMode, K::BlinkInterval, K::DummyW, K::RW, K::SNInterval, K::Cycle,
    K::DiskErase, K::InitialErase, K::SizeCheck, K::Chip, K::OPMode, K::USBMode, K::DisSN,
    K::Auto, K::StartSerial, K::SNMask, K::Tolerance, K::VoltageCtrl, K::PWRManagement,
    K::PowerConsumption, K::DGSupprt, K::ControllerCheck, K::Pub1Option, K::SecOption,
    K::Pub2Option, K::AutorunOption, K::LUN1ReadOnly, K::LUN0Autorun, K::AllDiskReadOnly,
    K::Pub1Blk, K::SecBlk, K::HiddenBlk, K::Pub1Folder, K::SecFolder, K::Pub2Folder,
    K::ISOFolder, K::ISOFile, K::Password, K::Hint, K::iManufacturer, K::StorageiProduct,
    K::HubEnable, K::ExtPortEnable, K::ExtPortClock, K::FingerPrintEnable, K::HubiProduct,
    K::HubPID,
};

// JQM-UFD ends with the two delay rows, msDelay and usDelay.
constexpr K kRowsJQMUFD[] = {
    K::VID, K::PID, K::VendorName, K::ProductName, K::Revision, K::VolumeID, K::DiskType,
    K::FileSystem, K::IdleMode, K::BlinkInterval, K::DummyW, K::RW, K::SNInterval, K::Cycle,
    K::DiskErase, K::InitialErase, K::SizeCheck, K::Chip, K::OPMode, K::USBMode, K::DisSN,
    K::Auto, K::StartSerial, K::SNMask, K::Tolerance, K::VoltageCtrl, K::PWRManagement,
    K::HynixOption, K::PowerConsumption, K::DGSupprt, K::ControllerCheck, K::Pub1Option,
    K::SecOption, K::Pub2Option, K::AutorunOption, K::LUN1ReadOnly, K::Pub1Blk, K::SecBlk,
    K::Pub1Folder, K::SecFolder, K::Pub2Folder, K::ISOFolder, K::ISOFile, K::Password, K::Hint,
    K::msDelay, K::usDelay,
};

// The table itself is const, but its record, path and flag members are references. Code holding a
// ParamFamily can still change the globals they name.
const std::array<ParamFamily, 4> kFamilies{{
    {FAMILY_426, EEP_CODE_426, "QD426EEP", kRows426, "QD426:", ".\\defq26.eep", ".\\qd26prom.eep",
     "Read ini file fail, parameters of QD426 will use .\\qd26prom.eep !!", g_param426,
     g_eepPath426, g_eepDefaults426, g_cmdLineEep426},
    {FAMILY_421, EEP_CODE_421, "QD421EEP", kRows421, "QD421:", ".\\defq21.eep", ".\\qd21prom.eep",
     "Read ini file fail, parameters of qd421 will use .\\qd21prom.eep !!", g_param421,
     g_eepPath421, g_eepDefaults421, g_cmdLineEep421},
    {FAMILY_427, EEP_CODE_427, "QD427EEP", kRows427, "QD427:", ".\\defq27.eep", ".\\qd27prom.eep",
     "Read ini file fail, parameters of qd427 will use .\\qd27prom.eep !!", g_param427,
     g_eepPath427, g_eepDefaults427, g_cmdLineEep427},
    {FAMILY_JQMUFD, EEP_CODE_JQMUFD, "JQMUFDEEP", kRowsJQMUFD, "JQMUFD:", ".\\defqjqm.eep",
     ".\\jqmprom.eep", "Read ini file fail, parameters of JQMUFD will use .\\jqmprom.eep !!",
     g_paramJQMUFD, g_eepPathJQMUFD, g_eepDefaultsJQMUFD, g_cmdLineEepJQMUFD},
}};

}  // namespace

std::span<const ParamFamily> ParamFamilies() { return kFamilies; }

// Codes 1, 7, 8 and 9 match; any other code gives nullptr, and FormatEepText then writes no header
// line.
const ParamFamily* ParamFamilyByCode(int fileCode) {
  for (const ParamFamily& f : kFamilies)
    if (f.fileCode == fileCode) return &f;
  return nullptr;
}

const ParamFamily* ParamFamilyOf(ChipFamily family) {
  for (const ParamFamily& f : kFamilies)
    if (f.chipFamily == family) return &f;
  return nullptr;
}

const ParamFamily* ParamFamilyByHeader(std::string_view text) {
  // Only the first line counts: for "QD421EEP  \r\n..." it is "QD421EEP  ", and the next line
  // drops the trailing spaces. Leading spaces and tabs are kept, so " QD421EEP" matches nothing.
  std::string_view line = text.substr(0, text.find_first_of("\r\n"));
  while (!line.empty() && line.back() == ' ') line.remove_suffix(1);
  // The comparison is exact and case-sensitive.
  for (const ParamFamily& f : kFamilies)
    if (line == f.header) return &f;
  return nullptr;
}

std::string_view FamilyName(const ParamFamily& family) {
  std::string_view key = family.iniKey;
  // "QD426:" gives "QD426"; a key without the colon is returned unchanged.
  if (key.ends_with(':')) key.remove_suffix(1);
  return key;
}

// QD426's rows serve as the common set because every other family's list contains each of them.
std::span<const EepKey> CommonEepRows() { return kRows426; }

}  // namespace trevik

