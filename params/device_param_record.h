#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "devlink/device_record.h"

namespace trevik {

// The parameters of one controller family: everything a disk of that family
// receives (identity, LED and power options, test options, serial scheme,
// partition plan and source folders, security-area password and hint, hub
// options). Byte-packed; each field is named by its key in the parameter
// file.
//
// Text fields are fixed-width and NOT terminated: a full-width value fills
// the field. Read them with FieldText, write them with SetFieldText.
// Inquiry texts (VID ... VolumeID, HubPID) are blank-padded; StartSerial,
// SNMask, paths, Password, Hint and the three USB strings are NUL-padded.
// One-character options hold an ASCII digit ('0'/'1' for a switch, the digit
// of the chosen entry for a list); a byte 0 or 0xCC means "not set" and
// counts as '0' (OptionValue).
#pragma pack(push, 1)
struct DeviceParamRecord {
  char VID[4];
  char PID[4];
  char VendorName[8];
  char ProductName[16];
  char Revision[4];
  char VolumeID[11];
  char DiskType;       // '0' removable, '1' fixed
  char FileSystem;     // '0' FAT16, '1' FAT32
  char IdleMode;       // LED when idle: '0' off, '1' on
  char BlinkInterval;  // '0' always on, '1' 1 s, '2' 0.5 s, '3' 0.25 s
  int32_t RW;          // read/write test share in percent, 0 to 100
  char Cycle;          // '0' automatic, '1' to '4'
  char DiskErase;
  char InitialErase;
  char SizeCheck;  // '0' automatic, '1'..'9' = 32 MB .. 8192 MB
  char Chip;       // '0' automatic, '1'..'4' = 1, 2, 4, 8 chips
  char DisSN;      // serial-number mode '0' to '4'
  char Auto;
  char StartSerial[14];  // next serial number, hexadecimal digits
  char serialLetterA;    // derived from DisSN when StartSerial is read
  char serialLetterB;
  char SNMask[14];  // '#' marks a counter digit
  int32_t Tolerance;  // bad blocks per 1024 blocks, 0 = the step's default
  char DGSupprt;
  char VoltageCtrl;  // '0' low, '1' medium, '2' high
  char PWRManagement;
  int32_t PowerConsumption;  // mA, 0 = default, else 80 to 510
  char Pub1Option;
  char Pub2Option;
  char SecOption;
  char AutorunOption;
  char LUN1ReadOnly;
  char AllDiskReadOnly;
  char LUN0Autorun;
  char ControllerCheck;
  uint16_t Pub1Blk;  // MB; 0xFFFF = the rest of the disk
  uint16_t SecBlk;   // MB
  uint16_t HiddenBlk;  // MB
  char Pub1Folder[260];
  char Pub2Folder[260];
  char SecFolder[260];
  char ISOFolder[260];
  char ISOFile[260];
  char Password[4];  // never logged or shown outside the settings page
  char Hint[32];
  uint64_t pub1Bytes;  // run-time source sizes, filled by the start pre-check
  uint64_t pub2Bytes;
  uint64_t secBytes;
  uint64_t isoFolderBytes;
  uint64_t isoFileBytes;
  char CDFSOnly;
  char DummyW;
  char HynixOption;  // '0' to '3'
  char ReneasePerformance;  // '0' default, '1' high, '2' fail-safe
  char PSCOption;
  char iManufacturer[31];
  char StorageiProduct[31];
  char HubEnable;
  char HubiProduct[31];
  char HubPID[4];
  uint8_t msDelay;
  uint8_t usDelay;
  char WriteDisturb;
  uint8_t SNInterval;  // step between serial numbers, 1 to 99
  char FingerPrintEnable;
  char ExtPortEnable;  // '0' disabled, '1' always, '2' by application
  char ExtPortClock;   // '0' none, then 6, 12, 24, 30, 48 MHz
  char Density;
  char OPMode;   // '0' no check, '1' single, '2' dual channel
  char USBMode;  // '0' no check, '1' USB 2.0 required
  char UpdateSig;
};
#pragma pack(pop)

static_assert(sizeof(DeviceParamRecord) == 1607);
static_assert(offsetof(DeviceParamRecord, RW) == 51);
static_assert(offsetof(DeviceParamRecord, StartSerial) == 62);
static_assert(offsetof(DeviceParamRecord, Tolerance) == 92);
static_assert(offsetof(DeviceParamRecord, PowerConsumption) == 99);
static_assert(offsetof(DeviceParamRecord, Pub1Blk) == 111);
static_assert(offsetof(DeviceParamRecord, Pub1Folder) == 117);
static_assert(offsetof(DeviceParamRecord, Password) == 1417);
static_assert(offsetof(DeviceParamRecord, pub1Bytes) == 1453);
static_assert(offsetof(DeviceParamRecord, CDFSOnly) == 1493);
static_assert(offsetof(DeviceParamRecord, iManufacturer) == 1498);
static_assert(offsetof(DeviceParamRecord, HubPID) == 1592);
static_assert(offsetof(DeviceParamRecord, SNInterval) == 1599);
static_assert(offsetof(DeviceParamRecord, UpdateSig) == 1606);

// The four family records, alive for the whole run. QD424 disks use
// g_param426.
extern DeviceParamRecord g_param426;
extern DeviceParamRecord g_param421;
extern DeviceParamRecord g_param427;
extern DeviceParamRecord g_paramJQMUFD;

// The current parameter-file path of each family (shown in the document
// title, rewritten by the settings sheet and by Start).
extern std::string g_eepPath426;
extern std::string g_eepPath421;
extern std::string g_eepPath427;
extern std::string g_eepPathJQMUFD;

// Set when the family's file could not be read; the settings pages then
// show built-in defaults.
extern bool g_eepDefaults426;
extern bool g_eepDefaults421;
extern bool g_eepDefaults427;
extern bool g_eepDefaultsJQMUFD;

// Set when the command-line file belongs to the family; Save as, OK and
// Start then leave the other families' files alone.
extern bool g_cmdLineEep426;
extern bool g_cmdLineEep421;
extern bool g_cmdLineEep427;
extern bool g_cmdLineEepJQMUFD;

// The record of a controller code's RecordFamilyOf; nullptr for FAMILY_NONE.
DeviceParamRecord* ParamRecordForChip(uint8_t chipCode);

// A one-character option with "not set" (0 or 0xCC) read as '0'.
inline char OptionValue(char option) {
  return (option == 0 || static_cast<unsigned char>(option) == 0xCC) ? '0' : option;
}

// The text of a fixed-width field: up to its first NUL or 0xCC byte, never
// beyond the field, trailing blanks removed.
std::string FieldText(const char* field, size_t width);
template <size_t N>
std::string FieldText(const char (&field)[N]) {
  return FieldText(field, N);
}

// Replaces a fixed-width field with `text`, cut at the field width, the rest
// filled with `pad` (' ' for the inquiry texts, '\0' for the others).
void SetFieldText(char* field, size_t width, std::string_view text, char pad);
template <size_t N>
void SetFieldText(char (&field)[N], std::string_view text, char pad) {
  SetFieldText(field, N, text, pad);
}

// Sets the serial letters A and B that go with the serial-number mode
// `mode` ('0' to '4'); another character clears both.
void SetSerialLetters(DeviceParamRecord& record, char mode);

// Tolerance may be raised by several workers at once (the bad-block scans);
// these two serialise that read-modify-write.
int32_t LoadTolerance(const DeviceParamRecord& record);
void RaiseTolerance(DeviceParamRecord& record, int32_t atLeast);
// Stores one of the scans' fixed write-back values, under the same lock.
void StoreTolerance(DeviceParamRecord& record, int32_t value);

}  // namespace trevik
