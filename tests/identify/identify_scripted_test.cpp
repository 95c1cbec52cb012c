// IdentifyDevice over scripted disks: every reply is exact, so each rule of
// the identification shows in the record and in the commands sent.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "devlink/commands/byte_order.h"
#include "devlink/device_record.h"
#include "devlink/identify/identify_device.h"
#include "devlink/info_block/usb_info_block.h"
#include "tests/identify/scripted_disk.h"
#include "tests/support/test_support.h"

namespace trevik {
namespace {

using test::ScriptedDisk;
using test::ValidInfoPage;

// Each test starts from a cleared record; IdentifyDevice gets only the record and options, and the
// commands it sends are answered by the scripted disk.
class IdentifyScriptedTest : public ::testing::Test {
 protected:
  void SetUp() override { record_.Clear(3); }
  void Identify(const IdentifyOptions& options = {}) { IdentifyDevice(&record_, options); }

  test::CapturedOutput output_;  // readiness waits are instant
  // Tests that build their own ScriptedDisk inside a loop rely on that disk answering instead of
  // this one while it exists.
  ScriptedDisk disk_;
  DeviceRecord record_;
};

// An undecodable signature gives chip code 0, so no flash configuration (0xF2) or page reads
// (0xF8) are sent. The write-protect query and the readiness register writes still are, and the
// outcome is not an error.
TEST_F(IdentifyScriptedTest, UnknownSignatureReadsNoFlashData) {
  disk_.SetSignature("ABC1");
  Identify();
  EXPECT_EQ(record_.chipCode, 0);
  EXPECT_EQ(record_.infoCopy, 0xFF);
  EXPECT_EQ(FlowFamilyOf(record_.chipCode), FAMILY_NONE);
  EXPECT_TRUE(disk_.Sent(0xF2).empty());
  EXPECT_TRUE(disk_.Sent(0xF8).empty());
  EXPECT_EQ(disk_.Sent(0x1A).size(), 1u);  // write protect is still asked
  EXPECT_EQ(disk_.Sent(0xFD).size(), 2u);  // the two register writes of readiness
  EXPECT_EQ(record_.sectorSize, 512u);
  EXPECT_EQ(record_.Errors(), 0u);
}

// "Vtq2" decodes to 0x82. VID, PID and usable blocks come little-endian from offsets 34, 36 and 30
// of the info page. Each copy's page 4 is read before its page 0. Capacity is 256 * 1000, with
// 1000 being the logical blocks per zone that SetFlash sets by default.
TEST_F(IdentifyScriptedTest, QD426WithValidCopy0) {
  disk_.SetSignature("Vtq2");
  disk_.SetFlash(0x53, 0x08, 256);
  disk_.SetPage(0, ValidInfoPage([](uint8_t* p) {
    StoreLE16(p + 34, 0x1234);
    StoreLE16(p + 36, 0x5678);
    StoreLE16(p + 30, 996);
    const char serial[14] = {'1', '2', '3', '4', '5', '6', '7', '8', '9', 'A', 'B', 'C', 'D', 'E'};
    WriteSerialCharacters(p, serial);
  }));
  Identify();
  EXPECT_EQ(record_.chipCode, 0x82);
  EXPECT_EQ(record_.highSpeed, 1u);
  EXPECT_EQ(std::string(record_.vendorId, 8), "Trevik  ");
  EXPECT_EQ(std::string(record_.productId, 16), "USB Flash Disk  ");
  EXPECT_EQ(std::string(record_.revision, 4), "1.00");
  EXPECT_EQ(record_.infoCopy, 0);
  EXPECT_EQ(record_.vid, 0x1234);
  EXPECT_EQ(record_.pid, 0x5678);
  EXPECT_EQ(record_.usableBlocksPerZone, 996);
  EXPECT_EQ(std::string(record_.serialNumber, 14), "123456789ABCDE");
  EXPECT_EQ(record_.pageSize, 2048u);
  EXPECT_EQ(record_.totalBlocks, 1024u);
  EXPECT_EQ(record_.capacity, 256u * 1000);
  EXPECT_EQ(disk_.PagesRead(), (std::vector<uint32_t>{4, 0}));
  EXPECT_EQ(record_.Errors(), 0u);
  EXPECT_EQ(disk_.Sent(0x00).size(), 1u);  // TEST UNIT READY
}

// Byte 129 is flipped after the check bytes are set, yet the QD426 family still accepts copy 0.
TEST_F(IdentifyScriptedTest, QD426AcceptsACopyWithoutTheSum) {
  disk_.SetSignature("Vtq1");
  disk_.SetFlash(0x53, 0x08, 256);
  std::vector<uint8_t> page = ValidInfoPage();
  page[129] ^= 0x10;
  disk_.SetPage(0, page);
  Identify();
  EXPECT_EQ(record_.infoCopy, 0);
}

// The same corrupted page is placed at copy 0 and at copy 1 (page 256, one stride on), so both
// fail. The record keeps the family defaults and an all-zero serial.
TEST_F(IdentifyScriptedTest, QD421RejectsACopyWhoseSumDiffers) {
  disk_.SetSignature("QD02");
  disk_.SetFlash(0x53, 0x08, 256);
  std::vector<uint8_t> page = ValidInfoPage();
  page[129] ^= 0x10;
  disk_.SetPage(0, page);
  disk_.SetPage(256, page);
  Identify();
  EXPECT_EQ(record_.infoCopy, 0xFF);
  EXPECT_EQ(record_.vid, 0x0B3E);
  EXPECT_EQ(record_.pid, 0x0531);
  EXPECT_EQ(record_.usableBlocksPerZone, 1000);
  EXPECT_EQ(std::string(record_.serialNumber, 14), std::string(14, '\0'));
}

// Clearing byte 121 drops copy 0's second mark, and byte 127 is raised by the same amount so the
// sum still holds. The search therefore moves to copy 1 at the stride, 256, reading 260 and then
// 256.
TEST_F(IdentifyScriptedTest, Copy0WithoutSecondMarkSendsTheSearchToCopy1) {
  disk_.SetSignature("QD03");
  disk_.SetFlash(0x53, 0x08, 256);
  std::vector<uint8_t> page = ValidInfoPage();
  page[121] = 0;
  page[127] = uint8_t(page[127] + 'm');  // both halves still sum to zero
  disk_.SetPage(0, page);
  disk_.SetPage(256, ValidInfoPage([](uint8_t* p) { StoreLE16(p + 34, 0xAAAA); }));
  Identify();
  EXPECT_EQ(disk_.PagesRead(), (std::vector<uint32_t>{4, 0, 260, 256}));
  EXPECT_EQ(record_.infoCopy, 1);
  EXPECT_EQ(record_.vid, 0xAAAA);
}

// With flags 0x88, copy 1 sits at 128, half of the 256 stride. Its page 4 at 132 supplies
// page4Config from bytes 130 onward.
TEST_F(IdentifyScriptedTest, QD427WithHalfBlocksLooksForCopy1AtHalfTheStride) {
  disk_.SetSignature("QD21");
  disk_.SetFlash(0x56, 0x88, 256);
  disk_.SetPage(128, ValidInfoPage());
  std::vector<uint8_t> page4(2048, 0xFF);
  for (int i = 0; i < 8; ++i) page4[130 + i] = uint8_t(0x30 + i);
  disk_.SetPage(132, page4);
  Identify();
  EXPECT_EQ(disk_.PagesRead(), (std::vector<uint32_t>{4, 0, 132, 128}));
  EXPECT_EQ(record_.infoCopy, 1);
  EXPECT_EQ(record_.page4Config[0], 0x30);
  EXPECT_EQ(record_.page4Config[7], 0x37);
}

// Copy 0 is accepted at once, so page4Config comes from page 4 of copy 0.
TEST_F(IdentifyScriptedTest, Page4ConfigIsThatOfTheLastCopyRead) {
  disk_.SetSignature("QD21");
  disk_.SetFlash(0x53, 0x08, 256);
  std::vector<uint8_t> page4(2048, 0);
  page4[130] = 0x24;
  disk_.SetPage(4, page4);
  disk_.SetPage(0, ValidInfoPage());
  Identify();
  EXPECT_EQ(record_.page4Config[0], 0x24);
  EXPECT_EQ(record_.infoCopy, 0);
}

// One flow family's expected defaults when no info copy is valid.
struct DefaultsCase {
  const char* signature;
  uint8_t flashType;
  uint16_t vid, pid;
};

// No pages are set, so every page read comes back as 0xFF and no copy is valid. Usable blocks and
// capacity then follow the configuration's 990 logical blocks per zone, for example 256 * 990.
TEST_F(IdentifyScriptedTest, FamilyDefaultsWithoutAValidCopy) {
  const DefaultsCase cases[] = {
      {"Vtq1", 0x53, 0x0B3E, 0x0530},
      {"QD04", 0x53, 0x0B3E, 0x0531},
      {"QD23", 0x53, 0x2C59, 0x1B27},
      {"QD72", 0x53, 0x0B3E, 0x0531},
  };
  for (const DefaultsCase& c : cases) {
    ScriptedDisk disk;
    disk.SetSignature(c.signature);
    disk.SetFlash(c.flashType, 0x08, 256, 1, 1, 1024, 990);
    DeviceRecord record;
    IdentifyDevice(&record);
    EXPECT_EQ(record.vid, c.vid) << c.signature;
    EXPECT_EQ(record.pid, c.pid) << c.signature;
    EXPECT_EQ(record.usableBlocksPerZone, 990) << c.signature;
    EXPECT_EQ(record.infoCopy, 0xFF) << c.signature;
    EXPECT_EQ(record.capacity, 256u * 990) << c.signature;
  }
}

// Plane type 0x72 with no valid copy stops short of TEST UNIT READY and READ CAPACITY but still
// asks for write protection. 128 blocks per zone over 64 zones give 8192 = 2 * 4096 blocks.
TEST_F(IdentifyScriptedTest, PlaneFlashWithoutValidCopyEndsWith512ByteSectors) {
  disk_.SetSignature("QD73");
  disk_.SetFlash(0x72, 0x08, 64, 64, 1, 128, 125);
  Identify();
  EXPECT_EQ(record_.sectorSize, 512u);
  EXPECT_EQ(record_.infoCopy, 0xFF);  // none is valid
  EXPECT_EQ(disk_.Sent(0x1A).size(), 1u);  // the write-protect switch is still asked
  EXPECT_TRUE(disk_.Sent(0x00).empty());
  EXPECT_TRUE(disk_.Sent(0x25).empty());
  EXPECT_EQ(record_.totalBlocks, 2u * 4096);
  EXPECT_EQ(record_.planes, 2);
}

// The write-protect byte that the disk reports is copied into the record unchanged.
TEST_F(IdentifyScriptedTest, PlaneFlashWithoutValidCopyReadsItsWriteProtectSwitch) {
  disk_.SetSignature("QD71");
  disk_.SetFlash(0x72, 0x08, 64, 64, 1, 128, 125);
  disk_.writeProtect = 0x80;
  Identify();
  EXPECT_EQ(record_.writeProtect, 0x80);
  EXPECT_EQ(record_.Errors(), 0u);
}

// Byte 31 holds 7, yet usable blocks come out as 98, not 98 + 7 * 256, because plane flash takes
// only byte 30.
TEST_F(IdentifyScriptedTest, PlaneFlashTakesTheLowByteOfUsableBlocks) {
  disk_.SetSignature("QD05");
  disk_.SetFlash(0x74, 0x08, 64, 64, 1, 512, 100);
  disk_.SetPage(0, ValidInfoPage([](uint8_t* p) {
    p[30] = 98;
    p[31] = 7;  // reserve count
    p[62] = 0xFD;
  }));
  Identify();
  EXPECT_EQ(record_.infoCopy, 0);
  EXPECT_EQ(record_.usableBlocksPerZone, 98);
}

// Chip code 0x10 copies the VID from copy 0 but marks no copy valid and uses the 1000 default. No
// sector 0 read is sent, and only the two pages of copy 0 are read.
TEST_F(IdentifyScriptedTest, Controller10TakesTheIdentityButMarksNoCopyValid) {
  disk_.SetSignature("QD00");
  disk_.SetFlash(0x53, 0x08, 256);
  disk_.SetPage(0, ValidInfoPage([](uint8_t* p) { StoreLE16(p + 34, 0x4444); }));
  disk_.SetFirstPartition(0, 0x0C, 63, 1111);
  Identify();
  EXPECT_EQ(record_.chipCode, 0x10);
  EXPECT_EQ(record_.vid, 0x4444);
  EXPECT_EQ(record_.infoCopy, 0xFF);
  EXPECT_EQ(record_.usableBlocksPerZone, 1000);  // as a disk without a valid copy
  EXPECT_TRUE(disk_.Sent(0x28).empty());  // no partition check
  EXPECT_EQ(record_.capacity, 256u * 1000);
  EXPECT_EQ(disk_.PagesRead().size(), 2u);
}

// When the sum fails, VID and PID fall back to the defaults, but usable blocks end at 0, unlike
// the accepted-identity case above.
TEST_F(IdentifyScriptedTest, Controller10WhoseCopiesFailTheirSumKeepsUsableBlocks) {
  disk_.SetSignature("QD00");
  disk_.SetFlash(0x53, 0x08, 256);
  std::vector<uint8_t> page = ValidInfoPage([](uint8_t* p) { StoreLE16(p + 34, 0x4444); });
  page[128] ^= 1;
  disk_.SetPage(0, page);
  disk_.SetPage(256, page);
  Identify();
  EXPECT_EQ(record_.vid, 0x0B3E);
  EXPECT_EQ(record_.pid, 0x0531);
  EXPECT_EQ(record_.usableBlocksPerZone, 0);
  EXPECT_EQ(record_.infoCopy, 0xFF);
}

// With byte 62 set to 0xFE, the big-endian zone table at offset 192 is read in rows of 16 bytes
// per chip and 2 bytes per zone. The disk has only two zones, so the entry at 196 is ignored.
// Capacity is 256 times the sum of the four entries.
TEST_F(IdentifyScriptedTest, ZoneTables) {
  disk_.SetSignature("QD02");
  disk_.SetFlash(0x53, 0x08, 256, 2, 2);
  disk_.SetPage(0, ValidInfoPage([](uint8_t* p) {
    p[62] = 0xFE;
    StoreBE16(p + 192, 1000);      // chip 0 zone 0
    StoreBE16(p + 194, 1001);      // chip 0 zone 1
    StoreBE16(p + 192 + 16, 990);  // chip 1 zone 0
    StoreBE16(p + 192 + 18, 980);  // chip 1 zone 1
    StoreBE16(p + 196, 7777);      // zone 2 is beyond the disk's zones
  }));
  Identify();
  EXPECT_EQ(record_.infoCopy, 0);
  EXPECT_EQ(record_.zoneTable[0][0], 1000);
  EXPECT_EQ(record_.zoneTable[0][1], 1001);
  EXPECT_EQ(record_.zoneTable[1][0], 990);
  EXPECT_EQ(record_.zoneTable[1][1], 980);
  EXPECT_EQ(record_.zoneTable[0][2], 0);
  EXPECT_EQ(record_.usableBlocksPerZone, 1016);
  EXPECT_EQ(record_.capacity, 256u * (1000 + 1001 + 990 + 980));
}

// Rows stay 16 bytes apart: rows 0 and 2 of the first table start at 192 and 192 + 32. An entry at
// 272 + 16 lands in zoneTable2 row 1. Capacity sums all six entries.
TEST_F(IdentifyScriptedTest, HalfSizeZoneTablesOverThreeChips) {
  disk_.SetSignature("QD02");
  disk_.SetFlash(0x52, 0x48, 256, 2, 3, 512, 500);
  disk_.SetPage(0, ValidInfoPage([](uint8_t* p) {
    p[62] = 0xFE;
    StoreBE16(p + 192, 500);        // row 0
    StoreBE16(p + 194, 501);
    StoreBE16(p + 192 + 32, 502);   // row 2
    StoreBE16(p + 192 + 34, 503);
    StoreBE16(p + 272 + 16, 504);   // row 4 goes to the second table, row 1
    StoreBE16(p + 272 + 18, 505);
  }));
  Identify();
  EXPECT_EQ(record_.zoneTable[0][0], 500);
  EXPECT_EQ(record_.zoneTable[0][1], 501);
  EXPECT_EQ(record_.zoneTable[2][0], 502);
  EXPECT_EQ(record_.zoneTable[2][1], 503);
  EXPECT_EQ(record_.zoneTable2[1][0], 504);
  EXPECT_EQ(record_.zoneTable2[1][1], 505);
  EXPECT_EQ(record_.usableBlocksPerZone, 508);
  EXPECT_EQ(record_.capacity, 256u * (500 + 501 + 502 + 503 + 504 + 505));
}

// Five chips overflow the tables, so identification flags DEVERR_INFO_CHECK, never reads capacity
// and leaves zoneTable2 all zero.
TEST_F(IdentifyScriptedTest, MoreChipsThanTheZoneTablesHoldIsAnError) {
  disk_.SetSignature("QD02");
  disk_.SetFlash(0x53, 0x08, 256, 2, 5);
  disk_.SetPage(0, ValidInfoPage([](uint8_t* p) { p[62] = 0xFE; }));
  Identify();
  EXPECT_EQ(record_.Errors(), uint32_t{DEVERR_INFO_CHECK});
  EXPECT_TRUE(disk_.Sent(0x25).empty());
  for (const auto& row : record_.zoneTable2)
    for (uint16_t entry : row) EXPECT_EQ(entry, 0);
}

// "QD12" decodes to 0x1C. With no spare set, the spare read returns all 0xFF, so sectors stay 512
// bytes and both the write-protect query and READ CAPACITY are skipped, without an error.
TEST_F(IdentifyScriptedTest, MissingSpareTagForces512ByteSectors) {
  disk_.SetSignature("QD12");
  disk_.SetFlash(0x53, 0x08, 256);
  disk_.SetPage(0, ValidInfoPage());
  Identify();
  EXPECT_EQ(record_.chipCode, 0x1C);
  EXPECT_EQ(record_.sectorSize, 512u);
  EXPECT_EQ(disk_.Sent(0xF9).size(), 1u);
  EXPECT_TRUE(disk_.Sent(0x1A).empty());
  EXPECT_TRUE(disk_.Sent(0x25).empty());
  EXPECT_EQ(record_.Errors(), 0u);
}

// Copy 0 is blank, so copy 1 at page 256, which has the spare tag, is accepted. READ CAPACITY
// bytes 4-7 hold the block length big-endian, and 0x08 at byte 6 gives 0x0800 = 2048.
TEST_F(IdentifyScriptedTest, SpareTagOnTheAcceptedCopyLetsIdentificationGoOn) {
  disk_.SetSignature("QD12");
  disk_.SetFlash(0x53, 0x08, 256);
  disk_.SetPage(256, ValidInfoPage());
  disk_.SetSpare(256, {0x6C, 0x6C, 0xC6, 0xC6, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
  disk_.capacityReply[6] = 0x08;  // 2048-byte sectors
  Identify();
  EXPECT_EQ(record_.infoCopy, 1);
  EXPECT_EQ(record_.sectorSize, 2048u);
  EXPECT_EQ(disk_.Sent(0x25).size(), 1u);
}

// Byte 56 at 1 skips the write-protect query, so the record stays 0 even though the disk would
// answer 0x80. With 0 there, the query is sent and 0x80 is kept.
TEST_F(IdentifyScriptedTest, ReadOnlyFlagsSkipTheWriteProtectQuery) {
  disk_.SetSignature("QD02");
  disk_.SetFlash(0x53, 0x08, 256);
  disk_.writeProtect = 0x80;
  disk_.SetPage(0, ValidInfoPage([](uint8_t* p) { p[56] = 0x01; }));
  Identify();
  EXPECT_TRUE(disk_.Sent(0x1A).empty());
  EXPECT_EQ(record_.writeProtect, 0);

  ScriptedDisk open;
  open.SetSignature("QD02");
  open.SetFlash(0x53, 0x08, 256);
  open.writeProtect = 0x80;
  open.SetPage(0, ValidInfoPage([](uint8_t* p) { p[56] = 0x00; }));
  DeviceRecord record;
  IdentifyDevice(&record);
  EXPECT_EQ(record.writeProtect, 0x80);
}

// Device type 0x05 is the SCSI CD-ROM type. The only 0xFD sent is the sector 0 read, since "QD22"
// sends no readiness register writes.
TEST_F(IdentifyScriptedTest, CdRomTypeHas512ByteSectorsAndNoWriteProtectQuery) {
  disk_.SetSignature("QD22");
  disk_.SetDeviceType(0x05);
  disk_.SetFlash(0x53, 0x08, 256);
  disk_.SetPage(0, ValidInfoPage());
  Identify();
  EXPECT_EQ(record_.sectorSize, 512u);
  EXPECT_TRUE(disk_.Sent(0x1A).empty());
  EXPECT_TRUE(disk_.Sent(0x25).empty());
  EXPECT_EQ(disk_.Sent(0xFD).size(), 1u);  // the partition check reads by vendor command
}

// readOp 0 means no sector 0 read is expected.
struct PartitionCase {
  const char* signature;
  uint32_t start;
  char initialErase;
  uint32_t capacity;
  uint8_t readOp;
};

// A partition that passes the checks gives 200000 sectors. Otherwise capacity comes from READ
// CAPACITY, 256000, as for start 2048 or for "QD01" with an initial erase of '1', which reads no
// sector.
TEST_F(IdentifyScriptedTest, CapacityFromTheFirstPartition) {
  const PartitionCase cases[] = {
      {"Vtq1", 63, '0', 200000, 0x28},
      {"Vtq1", 2048, '0', 256000, 0x28},
      {"QD01", 63, '0', 200000, 0x28},
      {"QD01", 63, '1', 256000, 0},
      {"QD21", 32, '1', 200000, 0xFD},
      {"QD20", 63, '0', 200000, 0x28},
      {"QD71", 63, '1', 200000, 0x28},
  };
  for (const PartitionCase& c : cases) {
    ScriptedDisk disk;
    disk.SetSignature(c.signature);
    disk.SetFlash(0x53, 0x08, 256);
    disk.SetPage(0, ValidInfoPage());
    disk.SetFirstPartition(0, 0x0C, c.start, 200000);
    DeviceRecord record;
    IdentifyDevice(&record, IdentifyOptions{c.initialErase});
    EXPECT_EQ(record.capacity, c.capacity) << c.signature << " " << c.start;
    std::vector<test::SentCommand> sectorReads;
    for (const auto& command : disk.library.sent)
      if (command.op() == 0x28 || (command.op() == 0xFD && command.block.Cdb[1] == 0x0E)) sectorReads.push_back(command);
    if (c.readOp == 0) {
      EXPECT_TRUE(sectorReads.empty()) << c.signature;
    } else {
      ASSERT_EQ(sectorReads.size(), 1u) << c.signature;
      EXPECT_EQ(sectorReads[0].op(), c.readOp) << c.signature;
      EXPECT_EQ(sectorReads[0].block.DataTransferLength, 512u);
    }
  }
}

// Three not-ready answers give four TEST UNIT READY and three REQUEST SENSE, strictly alternating.
TEST_F(IdentifyScriptedTest, ReadinessRetriesWithRequestSense) {
  disk_.SetSignature("QD02");
  disk_.SetFlash(0x53, 0x08, 256);
  disk_.notReadyAnswers = 3;
  Identify();
  EXPECT_EQ(disk_.Sent(0x00).size(), 4u);
  EXPECT_EQ(disk_.Sent(0x03).size(), 3u);
  EXPECT_EQ(record_.Errors(), 0u);
  EXPECT_EQ(disk_.Sent(0x25).size(), 1u);
  // RequestSense comes before each new try.
  std::vector<uint8_t> ops;
  for (const auto& c : disk_.library.sent)
    if (c.op() == 0x00 || c.op() == 0x03) ops.push_back(c.op());
  EXPECT_EQ(ops, (std::vector<uint8_t>{0, 3, 0, 3, 0, 3, 0}));
}

// Readiness is tried kReadyTries times, then identification gives up with DEVERR_COMMAND before
// READ CAPACITY.
TEST_F(IdentifyScriptedTest, DiskThatNeverBecomesReadyIsGivenUp) {
  disk_.SetSignature("QD02");
  disk_.SetFlash(0x53, 0x08, 256);
  disk_.notReadyAnswers = -1;
  Identify();
  EXPECT_EQ(disk_.Sent(0x00).size(), size_t(kReadyTries));
  EXPECT_EQ(record_.Errors(), uint32_t{DEVERR_COMMAND});
  EXPECT_TRUE(disk_.Sent(0x25).empty());
}

// Early controllers write register bytes 0x81 and 0x87 through 0xFD and never send TEST UNIT
// READY.
TEST_F(IdentifyScriptedTest, EarlyControllersResetTwoRegistersInsteadOfPolling) {
  disk_.SetSignature("QD01");
  disk_.SetFlash(0x53, 0x08, 256);
  Identify();
  auto writes = disk_.Sent(0xFD);
  ASSERT_EQ(writes.size(), 2u);
  EXPECT_EQ(writes[0].Cdb(), (std::vector<uint8_t>{0xFD, 0, 3, 0x00, 0x81, 0, 0, 0, 0, 0}));
  EXPECT_EQ(writes[1].Cdb(), (std::vector<uint8_t>{0xFD, 0, 3, 0x00, 0x87, 0, 0, 0, 0, 0}));
  EXPECT_TRUE(disk_.Sent(0x00).empty());
}

// The chip code from INQUIRY is already recorded when the failing 0xF2 ends the run, so exactly
// two commands are sent.
TEST_F(IdentifyScriptedTest, FailedCommandEndsIdentification) {
  disk_.SetSignature("QD02");
  disk_.SetFlash(0x53, 0x08, 256);
  disk_.failWhen = [](const ScsiCommandBlock& block) { return block.Cdb[0] == 0xF2; };
  Identify();
  EXPECT_EQ(record_.chipCode, 0x12);
  EXPECT_EQ(record_.Errors(), uint32_t{DEVERR_COMMAND});
  EXPECT_EQ(disk_.library.sent.size(), 2u);
}

// Whichever command fails, identification sends nothing after it and leaves
// only the command bit.
TEST_F(IdentifyScriptedTest, AnyFailedCommandEndsIdentificationAtOnce) {
  // Sets up a disk whose identification succeeds and sends every kind of command once, apart from
  // two page reads.
  auto script = [](ScriptedDisk& disk) {
    disk.SetSignature("QD02");
    disk.SetFlash(0x53, 0x08, 256);
    disk.SetPage(0, ValidInfoPage());
    disk.SetFirstPartition(0, 0x0C, 63, 1000);
  };
  std::vector<uint8_t> ops;
  {
    ScriptedDisk disk;
    script(disk);
    DeviceRecord record;
    IdentifyDevice(&record);
    ASSERT_EQ(record.Errors(), 0u);
    for (const auto& command : disk.library.sent) ops.push_back(command.op());
  }
  // A clean run sends these eight commands in this order; the loop below fails each position in
  // turn.
  EXPECT_EQ(ops, (std::vector<uint8_t>{0x12, 0xF2, 0xF8, 0xF8, 0x1A, 0x00, 0x25, 0x28}));
  for (size_t failing = 0; failing < ops.size(); ++failing) {
    if (ops[failing] == 0x00) continue;  // a failed TEST UNIT READY means not ready: it is tried again
    ScriptedDisk disk;
    script(disk);
    size_t count = 0;
    // count is captured by reference and rises on every command, so only the command at index
    // failing fails. That command is still recorded, hence failing + 1 sent.
    disk.failWhen = [&](const ScsiCommandBlock&) { return count++ == failing; };
    DeviceRecord record;
    IdentifyDevice(&record);
    EXPECT_EQ(disk.library.sent.size(), failing + 1) << "failing command " << failing;
    EXPECT_EQ(record.Errors(), uint32_t{DEVERR_COMMAND}) << "failing command " << failing;
  }
}

// Without SetFlash the configuration reply is all zero, so flash type 0 ends identification after
// INQUIRY and 0xF2 without an error.
TEST_F(IdentifyScriptedTest, NoFlashEndsAfterTheConfiguration) {
  disk_.SetSignature("QD02");
  Identify();
  EXPECT_EQ(record_.flashType, 0);
  EXPECT_EQ(disk_.library.sent.size(), 2u);
  EXPECT_EQ(record_.Errors(), 0u);
}

}  // namespace
}  // namespace trevik
