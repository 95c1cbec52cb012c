#pragma once
#include <cstdint>
#include <string_view>

namespace trevik {

// How a parameter-file value is stored in the record and spelled in the file.
enum class EepKind : uint8_t {
  kBlankText,  // inquiry text, blank-padded
  kNulText,    // NUL-padded text: mask, paths, password, hint, USB strings
  kSerial,     // StartSerial: hexadecimal digits; sets the serial letters
  kOption,     // one character, "0" when not set
  kInt32,      // decimal
  kUInt16,     // decimal; 0xCCCC (never set) is written as 0
  kUInt8,      // decimal
  kHexByte,    // lower-case hexadecimal, at most two digits read
};

// Every key of the parameter files, in file order: key name, kind, and how
// many characters a number's value is read from. The key is the record's
// field of the same name. ("PatternNum", once between InitialErase and
// SizeCheck, is no field: readers ignore it like any unknown key.)
#define TREVIK_EEP_FIELDS(X)                                                                      \
  X(VID, kBlankText, 0) X(PID, kBlankText, 0) X(VendorName, kBlankText, 0)                        \
  X(ProductName, kBlankText, 0) X(Revision, kBlankText, 0) X(VolumeID, kBlankText, 0)             \
  X(DiskType, kOption, 0) X(FileSystem, kOption, 0) X(IdleMode, kOption, 0)                       \
  X(BlinkInterval, kOption, 0) X(DummyW, kOption, 0) X(RW, kInt32, 3) X(SNInterval, kUInt8, 3)    \
  X(Cycle, kOption, 0) X(DiskErase, kOption, 0) X(InitialErase, kOption, 0)                       \
  X(SizeCheck, kOption, 0) X(Chip, kOption, 0) X(OPMode, kOption, 0) X(USBMode, kOption, 0)       \
  X(UpdateSig, kOption, 0) X(DisSN, kOption, 0) X(Auto, kOption, 0) X(StartSerial, kSerial, 0)    \
  X(SNMask, kNulText, 0) X(Tolerance, kInt32, 5) X(VoltageCtrl, kOption, 0)                       \
  X(PWRManagement, kOption, 0) X(HynixOption, kOption, 0) X(ReneasePerformance, kOption, 0)       \
  X(PSCOption, kOption, 0) X(WriteDisturb, kOption, 0) X(Density, kOption, 0)                     \
  X(PowerConsumption, kInt32, 4) X(DGSupprt, kOption, 0) X(ControllerCheck, kOption, 0)           \
  X(Pub1Option, kOption, 0) X(SecOption, kOption, 0) X(Pub2Option, kOption, 0)                    \
  X(AutorunOption, kOption, 0) X(LUN1ReadOnly, kOption, 0) X(CDFSOnly, kOption, 0)                \
  X(LUN0Autorun, kOption, 0) X(AllDiskReadOnly, kOption, 0) X(Pub1Blk, kUInt16, 8)               \
  X(SecBlk, kUInt16, 8) X(HiddenBlk, kUInt16, 8) X(Pub1Folder, kNulText, 0)                       \
  X(SecFolder, kNulText, 0) X(Pub2Folder, kNulText, 0) X(ISOFolder, kNulText, 0)                  \
  X(ISOFile, kNulText, 0) X(Password, kNulText, 0) X(Hint, kNulText, 0) X(msDelay, kHexByte, 2)   \
  X(usDelay, kHexByte, 2) X(iManufacturer, kNulText, 0) X(StorageiProduct, kNulText, 0)           \
  X(HubEnable, kOption, 0) X(ExtPortEnable, kOption, 0) X(ExtPortClock, kOption, 0)               \
  X(FingerPrintEnable, kOption, 0) X(HubiProduct, kNulText, 0) X(HubPID, kBlankText, 0)

enum class EepKey : uint8_t {
#define TREVIK_EEP_KEY(name, kind, chars) name,
  TREVIK_EEP_FIELDS(TREVIK_EEP_KEY)
#undef TREVIK_EEP_KEY
      kCount
};

struct EepFieldSpec {
  std::string_view key;
  EepKind kind;
  uint16_t offset;     // of the field in DeviceParamRecord
  uint16_t width;      // bytes of the field
  uint8_t readChars;   // numbers: characters their value is taken from
};

const EepFieldSpec& EepField(EepKey key);

}  // namespace trevik
