#pragma once
// The checks of a disk's identity and geometry against its family's
// settings, made whenever its row is shown.
#include <array>
#include <string>

namespace trevik {

struct DeviceRecord;

// The one-character options of a family that the checks read ('0'-'9'; a
// byte 0 or 0xCC means not set).
struct FamilyCheckSettings {
  char sizeCheck = 0;        // SizeCheck: '0' none, '1'-'9' 32 MB x 2^(d-1)
  char chip = 0;             // Chip: '0' none, '1'-'4' 1, 2, 4, 8 chips
  char fileSystem = 0;       // FileSystem: '1' FAT32
  char usbMode = 0;          // USBMode: '1' high speed required
  char opMode = 0;           // OPMode: '1' single, '2' dual channel
  char diskType = 0;         // DiskType (QD427): '1' fixed disk
  char allDiskReadOnly = 0;  // AllDiskReadOnly (QD427)
  char controllerCheck = 0;  // ControllerCheck
};

// Settings of the four families, indexed by CheckFamily.
enum CheckFamily { CHECK_426, CHECK_421, CHECK_427, CHECK_JQMUFD, CHECK_FAMILIES };
using AllFamilyCheckSettings = std::array<FamilyCheckSettings, CHECK_FAMILIES>;

// The settings a disk is checked against: those of its record family
// (RecordFamilyOf); -1 for a disk of no family.
int CheckFamilyOf(uint8_t chipCode);

struct DeviceCheckResult {
  std::string codeText = "Code:";  // "Code:" and the appended tokens
  bool hasCode = false;            // at least one token was appended
};

// Runs the checks in their fixed order on a disk of one of the four
// families: adds the failed checks' error bits to the record and appends
// their tokens, together with the tokens of the bits set before (command
// failure, Start pre-check) and of write protection and zero capacity.
// QD427's fixed-disk rule also shows its message, unless `tellOperator` is
// false (a thread of the port judging a copy). A disk of no family gets no
// check.
DeviceCheckResult CheckDevice(DeviceRecord& record, const AllFamilyCheckSettings& settings, bool tellOperator = true);

// Flash size in KB as the capacity checks count it (512-byte sectors,
// rounded down to a multiple of 512 KB).
uint64_t FlashSizeKb(const DeviceRecord& record);

}  // namespace trevik
