#pragma once
// The identity and configuration block a disk keeps in page 0 of each of its
// two info-block copies, the template every writer starts from, its check
// bytes and the checks readers make. All functions work on page buffers
// (at least kInfoBlockSize bytes) and touch no device.
#include <cstddef>
#include <cstdint>

#include "devlink/commands/byte_order.h"

namespace trevik {

// Byte layout of the first part of an info page. Multi-byte values are
// little-endian unless their name ends in BE.
struct USBInfoBlock {
  uint8_t descriptorLength;        // 0x1E: a USB string descriptor of 30 bytes
  uint8_t descriptorType;          // 0x03
  uint8_t serial[28];              // 14 UTF-16LE characters
  uint8_t usableBlocksPerZone[2];  // for flash types 0x70-0x7F of QD421: low byte, reserve count high
  uint8_t constant[2];             // the word 3A71
  uint8_t vid[2];
  uint8_t pid[2];
  uint8_t areaBound1[2];  // Public Area I bound in blocks: 0 none, 0xFFFF rest of the disk
  uint8_t areaBound2[2];  // Security Area bound, same coding
  char password[4];
  uint8_t cycleCode;
  uint8_t controllerOptions[6];
  uint8_t maxCurrent;     // mA / 2
  uint8_t blink;
  uint8_t idleLed;
  uint8_t readOnlyFlags;  // bit 0 Public Area II, bit 1 all partitions; 0xFF none
  char mark1[4];          // "mark"
  uint8_t autorunMode;
  uint8_t tableMode;      // 0xFE: zone tables at 192 and 272
  uint8_t checkByte1;     // bytes 0-63 sum to 0
  uint8_t deviceType;     // INQUIRY data, 36 bytes from here
  uint8_t removable;      // 0x80 removable, 0x00 fixed
  uint8_t version;
  uint8_t responseFormat;
  uint8_t additionalLength;
  uint8_t inquiryReserved[3];
  char vendorId[8];
  char productId[16];
  char revision[4];
  uint8_t reserved100[21];
  char mark2[4];          // "mark"
  uint8_t updateLock[2];  // 0x55 0xAA: the CD-ROM volume may not be updated
  uint8_t checkByte2;     // bytes 64-127 sum to 0
  uint8_t sumBE[2];       // 16-bit sum of bytes 0-127
  char hint[32];
  uint8_t reserved162[30];
  uint8_t zoneTable1BE[32][2];  // usable blocks of row r, zone d at entry 8r + d
  uint8_t voltage;
  uint8_t powerManagement;
  uint8_t reserved258[2];
  uint8_t l2pParamA[2];
  uint8_t l2pParamB[2];
  uint8_t planeConstant[2];
  uint8_t areaBound3[2];
  uint8_t planeFlag;
  uint8_t reserved269;
  uint8_t flashTiming[2];
  uint8_t zoneTable2BE[32][2];  // rows beyond the chip count
  uint8_t msDelay;
  uint8_t usDelay;
};
static_assert(sizeof(USBInfoBlock) == 338);
static_assert(offsetof(USBInfoBlock, usableBlocksPerZone) == 30);
static_assert(offsetof(USBInfoBlock, vid) == 34);
static_assert(offsetof(USBInfoBlock, areaBound1) == 38);
static_assert(offsetof(USBInfoBlock, password) == 42);
static_assert(offsetof(USBInfoBlock, cycleCode) == 46);
static_assert(offsetof(USBInfoBlock, maxCurrent) == 53);
static_assert(offsetof(USBInfoBlock, readOnlyFlags) == 56);
static_assert(offsetof(USBInfoBlock, mark1) == 57);
static_assert(offsetof(USBInfoBlock, tableMode) == 62);
static_assert(offsetof(USBInfoBlock, checkByte1) == 63);
static_assert(offsetof(USBInfoBlock, deviceType) == 64);
static_assert(offsetof(USBInfoBlock, vendorId) == 72);
static_assert(offsetof(USBInfoBlock, productId) == 80);
static_assert(offsetof(USBInfoBlock, revision) == 96);
static_assert(offsetof(USBInfoBlock, mark2) == 121);
static_assert(offsetof(USBInfoBlock, updateLock) == 125);
static_assert(offsetof(USBInfoBlock, checkByte2) == 127);
static_assert(offsetof(USBInfoBlock, sumBE) == 128);
static_assert(offsetof(USBInfoBlock, hint) == 130);
static_assert(offsetof(USBInfoBlock, zoneTable1BE) == 192);
static_assert(offsetof(USBInfoBlock, voltage) == 256);
static_assert(offsetof(USBInfoBlock, l2pParamA) == 260);
static_assert(offsetof(USBInfoBlock, planeConstant) == 264);
static_assert(offsetof(USBInfoBlock, areaBound3) == 266);
static_assert(offsetof(USBInfoBlock, planeFlag) == 268);
static_assert(offsetof(USBInfoBlock, flashTiming) == 270);
static_assert(offsetof(USBInfoBlock, zoneTable2BE) == 272);
static_assert(offsetof(USBInfoBlock, msDelay) == 336);

inline constexpr size_t kInfoBlockSize = sizeof(USBInfoBlock);
// The bytes the check bytes and the sum cover.
inline constexpr size_t kInfoCheckedBytes = 128;
// Bytes 0-1 of a block that carries a 14-character serial string descriptor.
inline constexpr uint16_t kSerialDescriptorHeader = 0x031E;
inline constexpr int kSerialLength = 14;
inline constexpr uint8_t kTableModeZoneTables = 0xFE;

// The 128 bytes every writer starts from; never changed.
extern const uint8_t g_usbInfoTemplate[kInfoCheckedBytes];

// Views a page buffer as its info block.
inline USBInfoBlock& InfoBlockOf(uint8_t* page) { return *reinterpret_cast<USBInfoBlock*>(page); }
inline const USBInfoBlock& InfoBlockOf(const uint8_t* page) { return *reinterpret_cast<const USBInfoBlock*>(page); }

// Copies the template into the first 128 bytes of `page` and puts "mark"
// into both mark fields; the rest of the page is left as the caller filled it.
void StartInfoPage(uint8_t* page);

// Sets check byte 1 and 2 so that each half of bytes 0-127 sums to 0, then
// the big-endian 16-bit sum of bytes 0-127.
void SetInfoCheckBytes(uint8_t* page);

// What readers test of a copy; bytes 130 and up are not covered.
struct InfoBlockCheck {
  bool halvesSumToZero = false;  // bytes 0-63 and 64-127 each sum to 0 modulo 256
  bool marksPresent = false;     // "mark" at 57 and at 121
  bool sumMatches = false;       // the BE word at 128 equals the 16-bit sum of bytes 0-127

  bool WellFormed() const { return halvesSumToZero && marksPresent; }
};
InfoBlockCheck CheckInfoBlock(const uint8_t* page);

inline bool HasSerialDescriptor(const uint8_t* page) { return LoadLE16(page) == kSerialDescriptorHeader; }

// The low bytes of the 14 descriptor characters.
void ReadSerialCharacters(const uint8_t* page, char serial[kSerialLength]);
// Puts `serial` into the descriptor as UTF-16LE characters with high bytes 0.
void WriteSerialCharacters(uint8_t* page, const char serial[kSerialLength]);

inline uint16_t InfoVid(const uint8_t* page) { return LoadLE16(InfoBlockOf(page).vid); }
inline uint16_t InfoPid(const uint8_t* page) { return LoadLE16(InfoBlockOf(page).pid); }
inline uint16_t InfoUsableBlocks(const uint8_t* page) { return LoadLE16(InfoBlockOf(page).usableBlocksPerZone); }

}  // namespace trevik
