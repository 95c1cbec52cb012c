/*
 * Checks the helpers that turn a DeviceRecord into the texts of table rows and log lines: error
 * codes, identity columns, per-chip bad blocks, flash names and operating modes. Every test builds
 * its record with Record(), sets only the fields the helper under test reads, and compares whole
 * strings, trailing spaces included. Several tables run the row and log helpers on the same
 * record, so the cases where the two forms differ sit side by side.
 */
#include "app/core/record_texts.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "devlink/device_record.h"

namespace trevik {
namespace {

// Each case gets a record of its own, so fields set by one case never reach the next.
std::unique_ptr<DeviceRecord> Record() { return std::make_unique<DeviceRecord>(); }

TEST(ErrorCodes, OneTokenPerBitInRisingOrder) {
  auto r = Record();
  // The 0x7 low bits add no token; the four named bits give one token each, in rising order
  // whatever order they are ORed in.
  r->AddError(0x7 | DEVERR_COMMAND | DEVERR_PRECHECK | DEVERR_CLEAR_BLK | DEVERR_COPY_FAILED);
  EXPECT_EQ(FormatErrorCodes(*r), "Code:0x28 0x41 0x91 0xa8 ");
}

TEST(ErrorCodes, ReserveBitAloneAndLowBitsOnly) {
  auto r = Record();
  r->AddError(DEVERR_RESERVE_EXCEEDED);
  EXPECT_EQ(FormatErrorCodes(*r), "Code:0x48 ");
  auto low = Record();
  // These two bits give no token, so only the "Code:" prefix is left.
  low->AddError(DEVERR_CHIP_COUNT | DEVERR_DISK_TYPE);
  EXPECT_EQ(FormatErrorCodes(*low), "Code:");
}

TEST(ErrorCodes, StressChipList) {
  struct Case {
    uint8_t chips, mask;
    const char* text;
  } cases[] = {
      {1, 0x0, "Code:0x88(0) "},
      {2, 0x0, "Code:0x88 "},
      {2, 0x2, "Code:0x88(1 ) "},
      {4, 0x5, "Code:0x88(0 2 ) "},
      {0, 0x1, "Code:0x88"},
      {20, 0x80, "Code:0x88(7 ) "},  // the mask bounds the list
  };
  // With one chip the list is "(0)" and has no inner space. Two chips and an empty mask give no
  // list, and zero chips drop the trailing space. Mask 0x5 sets bits 0 and 2, which gives "(0 2
  // )".
  for (const Case& c : cases) {
    auto r = Record();
    r->chipCount = c.chips;
    r->failedChipMask = c.mask;
    r->AddError(DEVERR_STRESS);
    EXPECT_EQ(FormatErrorCodes(*r), c.text) << int(c.chips);
  }
}

TEST(RecordTexts, IdentityColumns) {
  auto r = Record();
  // The NUL padding ends the vendor text, the 0xCC byte ends the product text, and the 14-byte
  // serial has no terminator but is read in full.
  std::memcpy(r->vendorId, "QDISK\0\0\0", 8);
  std::memcpy(r->productId, "Flash Disk\xCCXXXXX", 16);
  std::memcpy(r->serialNumber, "0123456789ABCD", 14);  // no terminator
  r->revision[0] = 'Z';
  r->vid = 0x0B3E;
  r->pid = 0x0530;
  // 2048000 sectors × 512 bytes = 1048576000 bytes = 1000 × 1048576, which gives "1000MB".
  r->capacity = 2048000;
  r->sectorSize = 512;
  EXPECT_EQ(InquiryText(*r), "QDISK Flash Disk");
  EXPECT_EQ(SerialText(*r), "0123456789ABCD");
  EXPECT_EQ(VidPidText(*r), "b3e/530");
  EXPECT_EQ(CapacityText(*r), "1000MB");
  std::memcpy(r->vendorId, "VENDOR12", 8);
  std::memcpy(r->productId, "PRODUCT-NAME-16C", 16);
  EXPECT_EQ(InquiryText(*r), "VENDOR12 PRODUCT-NAME-16C");
}

TEST(RecordTexts, PerChipBadBlocks) {
  auto r = Record();
  r->chipCount = 2;
  r->zonesPerChip = 2;
  r->blocksPerZone = 100;
  // 2 chips × 2 zones × 100 blocks makes 200 blocks per chip. Blocks 0, 63, 64 and 199 fall in
  // chip 0, and 200 and 399 in chip 1, which gives "(4,2)".
  for (uint32_t b : {0u, 63u, 64u, 199u, 200u, 399u}) r->MarkBlockBad(b);
  EXPECT_EQ(PerChipBadBlockText(*r), "(4,2)");
  r->flashType = 0x74;
  EXPECT_EQ(PerChipBadBlockText(*r), "");
  r->flashType = 0x21;
  r->chipCount = 1;
  EXPECT_EQ(PerChipBadBlockText(*r), "");
  // Geometry beyond the map counts only what the map holds.
  r->chipCount = 4;
  r->zonesPerChip = 255;
  r->blocksPerZone = 65535;
  // One chip now spans 255 × 65535 = 16711425 blocks, so all six marked blocks count for chip 0.
  EXPECT_EQ(PerChipBadBlockText(*r), "(6,0,0,0)");
}

struct FlashCase {
  uint8_t chipCode;
  uint16_t flashType;
  uint8_t flags;
  uint16_t stride;
  const char* row;
  const char* log;
};

TEST(RecordTexts, FlashTexts) {
  const FlashCase cases[] = {
      {0x81, 0, 0, 256, "Unknown", "Samsung_C-2048 x 2"},
      {0x81, 5, 0, 512, "Samsung_C-128_F x 4", "Samsung_C-128_F x 4"},
      {0x81, 4, 0, 512, "Samsung_C-128 x 4", "Samsung_C-128 x 4"},
      {0x82, 9, 0, 32, "Toshiba_C-32 x 2", "Toshiba_C-32 x 2"},
      {0x82, 14, 0, 100, "Toshiba_C- x ", "Toshiba_C- x "},
      {0x12, 0x0E, 0, 64, "Renease-128 x 4", "Renease-128 x 4"},
      {0x12, 0x74, 0, 64, "Renease-128 x 4", ""},
      {0x22, 0x25, 0x30, 32, "Toshiba-256 x 4", "Toshiba-256 x 2"},
      {0x22, 0x25, 0x80, 1024, "Toshiba-256 x 4", "Toshiba-256 x "},
      {0x22, 0xF3, 0, 256, "Samsung_C-64 x 2", "Samsung_C-64 x 2"},
      {0x71, 0x13, 0, 256, "Samsung-64 x 2", ""},
      {0x71, 0x80, 0, 256, "0x8-0x0 x 2", ""},
  };
  for (const FlashCase& c : cases) {
    auto r = Record();
    r->chipCode = c.chipCode;
    r->flashType = c.flashType;
    r->flashFlags = c.flags;
    r->blockStride = c.stride;
    // chipCount is 2 in every case, so the "x 4" counts in the expected texts come from the flash
    // fields.
    r->chipCount = 2;
    EXPECT_EQ(RowFlashText(*r), c.row) << std::hex << c.flashType;
    EXPECT_EQ(LogFlashText(*r), c.log) << std::hex << c.flashType;
  }
}

TEST(RecordTexts, ChannelWordsDifferBetweenRowAndLog) {
  struct Case {
    uint16_t type;
    uint8_t flags;
    uint16_t stride;
    const char* row;
    const char* log;
  } cases[] = {
      {0x21, 0x00, 64, " 1.1 - Dual", " 1.1 - Dual"},
      {0x21, 0x80, 64, " 1.1 - Single", " 1.1 - Dual"},
      {0x21, 0x10, 512, " 1.1 - Single", " 1.1 - Single"},
      {0x21, 0x30, 512, " 1.1 - Dual", " 1.1 - Single"},
      {0x21, 0x00, 1024, " 1.1 - Dual", " 1.1 - Dual"},
      {0x21, 0x00, 100, " 1.1 - ", " 1.1 - "},
      {0x73, 0x00, 32, " 1.1 - Dual", " 1.1 - Dual"},
      {0x74, 0x00, 32, " 1.1 - Single", " 1.1 - Single"},
      {0x75, 0x00, 32, " 1.1 - ", " 1.1 - "},
  };
  for (const auto& c : cases) {
    auto r = Record();
    r->chipCode = 0x21;
    r->flashType = c.type;
    r->flashFlags = c.flags;
    r->blockStride = c.stride;
    // Flags 0x80 at stride 64 read Single in the row but Dual in the log; stride 100 gives no word
    // at all.
    EXPECT_EQ(RowOperatingModeText(*r), c.row) << std::hex << c.type << " " << c.stride;
    EXPECT_EQ(LogOperatingModeText(*r), c.log) << std::hex << c.type << " " << c.stride;
  }
  auto r = Record();
  r->highSpeed = 1;
  // With highSpeed set and no flash type the row reads Unknown; once type 0x21 is set, the prefix
  // becomes " 2.0".
  EXPECT_EQ(RowOperatingModeText(*r), "Unknown");
  r->flashType = 0x21;
  r->blockStride = 32;
  EXPECT_EQ(RowOperatingModeText(*r), " 2.0 - Single");
}

}  // namespace
}  // namespace trevik
