// Every command of the set against its expected command block: CDB bytes,
// length, direction, data length and buffer, result on success and failure,
// and whether a failure adds DEVERR_COMMAND.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "devlink/commands/device_commands.h"
#include "devlink/device_record.h"
#include "tests/commands/recording_library.h"

namespace trevik {
namespace {

using Bytes = std::vector<uint8_t>;

// One shared buffer for every row, since the table checks that DataBuffer is this exact address.
// The largest request, 255 pages of 4096 bytes, is 1,044,480 bytes, which fits within 1 << 20 =
// 1,048,576.
uint8_t g_buffer[1 << 20];  // large enough for 255 units of the largest unit

// One row per command: the call, the CDB it must build, the block fields it must set, and what it
// must return and record.
struct CommandCase {
  std::string name;
  // Wraps the command with fixed arguments so every row runs through one signature; its return
  // value is compared with resultOk or resultFailed.
  std::function<int(DeviceRecord*)> send;
  // Compared whole against sent.Cdb(); SendsItsCommandBlock separately checks that bytes past
  // CdbLength, up to 16, are zero.
  Bytes cdb;
  // Expected DataIn: 0 for the writes, MarkBadBlock and SetSensorRegisters, and 1 for every other
  // row, including rows that move no data.
  uint8_t dataIn;
  // The unit count times the record's unit for that command: 3 sectors of 2048 give 6144, 2 vendor
  // sectors of 512 give 1024, and 4 pages of 4096 give 16384.
  uint32_t length;
  // When false, DataBuffer must be null rather than g_buffer.
  bool passesBuffer;
  // False only for TestUnitReady, ReadClearArea and SendVendorF1, whose failures leave the error
  // bits alone.
  bool setsBitOnFailure;
  // Overridden by EndBlockPass, which returns 0 on success too, and by the RequestSense and
  // ReadWriteProtect rows.
  int resultOk = 1;
  int resultFailed = 0;
};
// A failing case names itself in the log by its name.
void PrintTo(const CommandCase& c, std::ostream* out) { *out << c.name; }

// The record the table runs on: sector, vendor-sector and page units differ,
// so a wrong unit shows in the data length.
constexpr uint32_t kSectorSize = 2048;
// Kept unlike kSectorSize and the 512-byte vendor unit, so a command that multiplies by the wrong
// unit gets a different DataTransferLength.
constexpr uint32_t kPageSize = 4096;
// Expected from ReadWriteProtect on success and on failure alike; the failure responder below
// fills read buffers with the same 0xA5.
constexpr int kReadWriteProtectByte = 0xA5;  // what the stand-in leaves in every read buffer
// No other row expects -1 (the others expect 0, 1 or 0xA5), so a void call cannot pass by
// accident.
constexpr int kVoid = -1;                    // RequestSense has no result

// Gives a void command an int result, so it fits the table's std::function<int(DeviceRecord*)>.
int Void(std::function<void()> call) {
  call();
  return kVoid;
}

// Built once on first call and returned by reference; INSTANTIATE_TEST_SUITE_P takes its rows
// through ValuesIn.
const std::vector<CommandCase>& Cases() {
  static const std::vector<CommandCase> cases = {
      {"SendInquiry", [](DeviceRecord* r) { return SendInquiry(g_buffer, r); }, {0x12, 0, 0, 0, 0x50, 0}, 1, 80, true,
       true},
      {"ReadCapacity", [](DeviceRecord* r) { return ReadCapacity(g_buffer, r); }, {0x25, 0, 0, 0, 0, 0, 0, 0, 0, 0},
       1, 80, true, true},
      {"ReadFlashConfig", [](DeviceRecord* r) { return ReadFlashConfig(g_buffer, r); },
       {0xF2, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 1, 12, true, true},
      {"ReadSectors", [](DeviceRecord* r) { return ReadSectors(0x10203, 3, g_buffer, 0, r); },
       {0x28, 0, 0x00, 0x01, 0x02, 0x03, 0, 0, 3, 0}, 1, 3 * kSectorSize, true, true},
      {"WriteSectors", [](DeviceRecord* r) { return WriteSectors(0xA1B2C3D4, 255, g_buffer, r); },
       {0x2A, 0, 0xA1, 0xB2, 0xC3, 0xD4, 0, 0, 255, 0}, 0, 255 * kSectorSize, true, true},
      {"VendorReadSectors", [](DeviceRecord* r) { return VendorReadSectors(0x01020304, 2, g_buffer, 0, r); },
       {0xFD, 0x0E, 1, 2, 3, 4, 0, 0, 2, 0}, 1, 2 * 512, true, true},
      {"VendorWriteSectors", [](DeviceRecord* r) { return VendorWriteSectors(0x10, 128, g_buffer, r); },
       {0xFD, 0x0F, 0, 0, 0, 0x10, 0, 0, 128, 0}, 0, 128 * 512, true, true},
      {"ReadPages", [](DeviceRecord* r) { return ReadPages(0x00012345, 4, g_buffer, 0, r); },
       {0xF8, 0, 0, 0x01, 0x23, 0x45, 0, 0, 4, 0}, 1, 4 * kPageSize, true, true},
      {"WritePages", [](DeviceRecord* r) { return WritePages(0x400, 1, g_buffer, r); },
       {0xFA, 0, 0, 0, 0x04, 0x00, 0, 0, 1, 0}, 0, kPageSize, true, true},
      {"WriteInfoPages", [](DeviceRecord* r) { return WriteInfoPages(0x200, 1, g_buffer, r); },
       {0xFA, 0x6C, 0, 0, 0x02, 0x00, 0, 0, 1, 0xC6}, 0, kPageSize, true, true},
      {"ReadSpareArea", [](DeviceRecord* r) { return ReadSpareArea(0x8001, g_buffer, r); },
       {0xF9, 0, 0, 0, 0x80, 0x01, 0, 0, 0, 0}, 1, 16, true, true},
      {"MarkBadBlock", [](DeviceRecord* r) { return MarkBadBlock(0x30000, 2, r); },
       {0xFB, 0, 0, 0x03, 0, 0, 0, 0, 2, 0}, 0, 0, false, true},
      {"EraseBlock", [](DeviceRecord* r) { return EraseBlock(0x1234, g_buffer, r); },
       {0xFE, 0, 0, 0, 0x12, 0x34, 0, 0, 0, 0}, 1, 1, true, true},
      {"EndBlockPass", [](DeviceRecord* r) { return EndBlockPass(g_buffer, r); }, {0xF7, 0, 0, 0, 0, 0, 0, 0, 0, 0},
       1, 0, true, true, 0, 0},
      {"TestUnitReady", [](DeviceRecord* r) { return TestUnitReady(r); }, {0, 0, 0, 0, 0, 0}, 1, 0, false, false},
      {"RequestSense", [](DeviceRecord* r) { return Void([r] { RequestSense(g_buffer, r); }); },
       {0x03, 0, 0, 0, 0, 0}, 1, 18, true, true, kVoid, kVoid},
      {"ReadWriteProtect", [](DeviceRecord* r) { return int(ReadWriteProtect(g_buffer, r)); },
       {0x1A, 0, 0x02, 0, 0, 0}, 1, 8, true, true, kReadWriteProtectByte, kReadWriteProtectByte},
      {"ReadL2PTable", [](DeviceRecord* r) { return ReadL2PTable(g_buffer, r); }, {0x29, 0, 0, 0, 0, 0}, 1, 4096,
       true, true},
      {"ReadClearArea", [](DeviceRecord* r) { return ReadClearArea(g_buffer, r); }, {0xFD, 0x0C, 0, 0, 0, 0}, 1, 8,
       true, false},
      {"SendVendorF1", [](DeviceRecord* r) { return SendVendorF1(0x5A, r); }, {0xF1, 0, 0, 0, 0, 0, 0, 0, 0x5A, 0},
       1, 0, false, false},
      {"SendDeviceStatus", [](DeviceRecord* r) { return SendDeviceStatus(1, 3, r); },
       {0xFD, 1, 0, 0, 0, 0, 0, 0, 3, 0}, 1, 0, false, true},
      {"StartBadBlockScan", [](DeviceRecord* r) { return StartBadBlockScan(r); },
       {0xFD, 0x06, 0, 0, 0, 0, 0, 0, 0, 0}, 1, 0, false, true},
      {"StartBadBlockScanMode1", [](DeviceRecord* r) { return StartBadBlockScanMode1(r); },
       {0xFD, 0x06, 1, 0, 0, 0, 0, 0, 0, 0}, 1, 0, false, true},
      {"ScanBlockRange", [](DeviceRecord* r) { return ScanBlockRange(g_buffer, 2, 64, 0xABCDEF, r); },
       {0xFD, 0x06, 0x00, 2, 0xEF, 0xCD, 0xAB, 64, 0, 0}, 1, 1, true, true},
      {"EraseBlockRange", [](DeviceRecord* r) { return EraseBlockRange(g_buffer, 1, 64, 0x12345, r); },
       {0xFD, 0x06, 0x04, 0x01, 0x45, 0x23, 0x01, 0x40, 0, 0}, 1, 16, true, true},
      {"CheckBlockRange", [](DeviceRecord* r) { return CheckBlockRange(g_buffer, 3, 4, 0x000200, r); },
       {0xFD, 0x06, 0x05, 3, 0x00, 0x02, 0x00, 4, 0, 0}, 1, 16, true, true},
      {"ReloadFlashConfig", [](DeviceRecord* r) { return ReloadFlashConfig(r); },
       {0xFD, 0x07, 0, 0, 0, 0, 0, 0, 0, 0}, 1, 0, false, true},
      {"ReadStatusByte", [](DeviceRecord* r) { return ReadStatusByte(0x60, g_buffer, r); },
       {0xFD, 0x09, 0x60, 0, 0, 0, 0, 0, 0, 0}, 1, 1, true, true},
      {"RestoreBlockRange",
       [](DeviceRecord* r) { return RestoreBlockRange(g_buffer, 1, 2, 3, 4, 0x1234, r); },
       {0xFD, 0x0A, 0, 1, 0x34, 0x12, 3, 4, 2, 0}, 1, 1, true, true},
      {"RestoreBlockRange4",
       [](DeviceRecord* r) { return RestoreBlockRange4(g_buffer, 1, 32, 0x123456, 7, 9, r); },
       {0xFD, 0x0A, 0x04, 1, 0x56, 0x34, 0x12, 32, 7, 9}, 1, 1, true, true},
      {"ReadRegister", [](DeviceRecord* r) { return ReadRegister(0x8A74, 3, g_buffer, r); },
       {0xFD, 0, 0x03, 0x8A, 0x74, 0, 0, 0, 0, 0}, 1, 1, true, true},
      {"WriteRegister", [](DeviceRecord* r) { return WriteRegister(0x0087, 3, 0x5C, r); },
       {0xFD, 0, 0x03, 0x00, 0x87, 0x5C, 0, 0, 0, 0}, 1, 0, false, true},
      {"ReadSensorData", [](DeviceRecord* r) { return ReadSensorData(r, g_buffer, 6); },
       {0xCF, 0x21, 0, 0, 0, 6}, 1, 6 * 512, true, true},
      {"SetSensorRegisters", [](DeviceRecord* r) { return SetSensorRegisters(r, 1, 2, 3, 4, 5); },
       {0xCF, 0x20, 0, 0, 1, 2, 3, 4, 5, 0}, 0, 0, false, true},
  };
  return cases;
}

// The commands reach library_ without being handed it, so it only has to live for the whole test;
// each test gets a fresh one.
class CommandTableTest : public ::testing::TestWithParam<CommandCase> {
 protected:
  void SetUp() override {
    // Port 7 is what SendsItsCommandBlock expects in sent.port.
    record_.Clear(7);
    record_.sectorSize = kSectorSize;
    record_.pageSize = kPageSize;
  }
  test::RecordingLibrary library_;
  DeviceRecord record_;
};

TEST_P(CommandTableTest, SendsItsCommandBlock) {
  const CommandCase& c = GetParam();
  // Runs with the library's default reply, so this is the success path.
  EXPECT_EQ(c.send(&record_), c.resultOk);
  // Each command must send exactly one block; ASSERT stops the test before last() is read on an
  // empty list.
  ASSERT_EQ(library_.sent.size(), 1u);
  const test::SentCommand& sent = library_.last();
  EXPECT_EQ(sent.port, 7);
  EXPECT_EQ(sent.third, 1);
  EXPECT_EQ(sent.Cdb(), c.cdb);
  // Bytes after the CDB's own length must stay zero up to the 16-byte field.
  for (unsigned i = sent.block.CdbLength; i < 16; ++i) EXPECT_EQ(sent.block.Cdb[i], 0) << "CDB byte " << i;
  EXPECT_EQ(sent.block.DataIn, c.dataIn);
  EXPECT_EQ(sent.block.DataTransferLength, c.length);
  // Buffer identity, not content: the command must hand over the caller's pointer.
  EXPECT_EQ(sent.block.DataBuffer, c.passesBuffer ? static_cast<void*>(g_buffer) : nullptr);
  EXPECT_EQ(sent.block.Lun, 0);
  EXPECT_EQ(sent.block.TimeOutValue, 0u);
  // A success must set no error bit at all.
  EXPECT_EQ(record_.Errors(), 0u);
}

TEST_P(CommandTableTest, FailureResultAndErrorBit) {
  const CommandCase& c = GetParam();
  // Set first so the expected value shows the command ORs its bit in and keeps earlier bits rather
  // than overwriting them.
  record_.AddError(DEVERR_RESERVE_EXCEEDED);
  // Replies 1 to every block, which each row treats as failure. Read buffers are filled with 0xA5
  // so that ReadWriteProtect's byte is known.
  library_.responder = [](uint8_t, ScsiCommandBlock& block) {
    if (block.DataIn && block.DataBuffer) std::memset(block.DataBuffer, 0xA5, block.DataTransferLength);
    return 1;
  };
  EXPECT_EQ(c.send(&record_), c.resultFailed);
  // For example, ReadClearArea must leave only DEVERR_RESERVE_EXCEEDED, while ReadSectors must add
  // DEVERR_COMMAND to it.
  uint32_t expected = DEVERR_RESERVE_EXCEEDED | (c.setsBitOnFailure ? uint32_t{DEVERR_COMMAND} : 0u);
  EXPECT_EQ(record_.Errors(), expected);
}

// Names each instance after its row, such as .../SendsItsCommandBlock/ReadPages.
INSTANTIATE_TEST_SUITE_P(EveryCommand, CommandTableTest, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return info.param.name; });

// Only 1 is treated as ready here: a reply of 2 gives 0, and not being ready sets no error bit.
TEST(CommandTest, TestUnitReadyReportsReadiness) {
  test::RecordingLibrary library;
  DeviceRecord record;
  EXPECT_EQ(TestUnitReady(&record), 1);
  library.responder = [](uint8_t, ScsiCommandBlock&) { return 2; };
  EXPECT_EQ(TestUnitReady(&record), 0);
  EXPECT_EQ(record.Errors(), 0u);
}

// With sectorSize 512, one sector is the whole array. The i * 7 pattern, truncated to a byte,
// makes a misplaced or reordered byte show.
TEST(CommandTest, WriteCommandsCarryTheCallersData) {
  test::RecordingLibrary library;
  DeviceRecord record;
  record.sectorSize = 512;
  uint8_t data[512];
  for (int i = 0; i < 512; ++i) data[i] = uint8_t(i * 7);
  ASSERT_EQ(WriteSectors(9, 1, data, &record), 1);
  EXPECT_EQ(library.last().written, Bytes(data, data + 512));
}

// Counts that one command block cannot describe are refused before sending.
struct RefusedCase {
  std::string name;
  // 0 stands for a size the record does not know, and such a count is refused.
  uint32_t sectorSize;
  uint32_t pageSize;
  std::function<int(DeviceRecord*)> send;
};
// A failing case names itself in the log by its name.
void PrintTo(const RefusedCase& c, std::ostream* out) { *out << c.name; }

class RefusedCountTest : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedCountTest, SendsNothingAndSetsTheCommandBit) {
  const RefusedCase& c = GetParam();
  test::RecordingLibrary library;
  DeviceRecord record;
  record.sectorSize = c.sectorSize;
  record.pageSize = c.pageSize;
  // Refused means result 0, nothing sent, and DEVERR_COMMAND as the only bit.
  EXPECT_EQ(c.send(&record), 0);
  EXPECT_TRUE(library.sent.empty());
  EXPECT_EQ(record.Errors(), uint32_t{DEVERR_COMMAND});
}

// The CDB count is one byte (255 is the most, as the WriteSectors row shows), so 256 and 300
// cannot be sent. Page and sector commands also need a known unit size.
INSTANTIATE_TEST_SUITE_P(
    Counts, RefusedCountTest,
    ::testing::Values(
        RefusedCase{"ReadSectors256", 512, 2048, [](DeviceRecord* r) { return ReadSectors(0, 256, g_buffer, 0, r); }},
        RefusedCase{"VendorWrite300", 512, 2048, [](DeviceRecord* r) { return VendorWriteSectors(0, 300, g_buffer, r); }},
        RefusedCase{"WritePagesUnknownPageSize", 512, 0, [](DeviceRecord* r) { return WritePages(0, 1, g_buffer, r); }},
        RefusedCase{"ReadPagesUnknownPageSize", 512, 0,
                    [](DeviceRecord* r) { return ReadPages(0, 1, g_buffer, 0, r); }},
        RefusedCase{"WriteInfoPagesUnknownPageSize", 512, 0,
                    [](DeviceRecord* r) { return WriteInfoPages(0, 1, g_buffer, r); }},
        RefusedCase{"ReadSectorsUnknownSectorSize", 0, 2048,
                    [](DeviceRecord* r) { return ReadSectors(0, 1, g_buffer, 0, r); }}),
    [](const auto& info) { return info.param.name; });

// A zero count is not refused: the block is still sent with length 0 and the command returns 1.
TEST(CommandTest, ZeroCountMovesNothing) {
  test::RecordingLibrary library;
  DeviceRecord record;
  EXPECT_EQ(ReadPages(0, 0, g_buffer, 0, &record), 1);
  EXPECT_EQ(library.last().block.DataTransferLength, 0u);
}

// The memcpy reads sizeof config bytes from the 12-byte reply, the same 12 bytes ReadFlashConfig's
// table row asks for.
TEST(CommandRepliesTest, FlashConfigFields) {
  const uint8_t reply[12] = {0x75, 0x88, 0x80, 0x04, 0x00, 0x02, 0x04, 0x01, 0x00, 0x03, 0xE8, 0x99};
  FlashConfig config;
  std::memcpy(&config, reply, sizeof config);
  EXPECT_EQ(config.flashType, 0x75);
  EXPECT_EQ(config.flags, 0x88);
  EXPECT_EQ(config.pagesPerBlock, 0x80);
  EXPECT_EQ(config.BlocksPerZone(), 1024);
  EXPECT_EQ(config.zonesPerChip, 2);
  EXPECT_EQ(config.chipCount, 4);
  EXPECT_EQ(config.BlockStride(), 256);
  EXPECT_EQ(config.LogicalBlocksPerZone(), 1000);
}

// Bit n is bit n % 8 of bitmap[n / 8], low bit first: block 15 is byte 1, bit 7 (0x80), and block
// 63 is byte 7, bit 7. Block 64 lies past the 64 bits, so IsBad(64) is false.
TEST(CommandRepliesTest, RangeResultBitmap) {
  RangeResult result{};
  result.badCount = 3;
  result.bitmap[0] = 0x01;  // block 0
  result.bitmap[1] = 0x80;  // block 15
  result.bitmap[7] = 0x80;  // block 63
  EXPECT_EQ(result.BadMask(), (uint64_t{1} << 0) | (uint64_t{1} << 15) | (uint64_t{1} << 63));
  EXPECT_TRUE(result.IsBad(15));
  EXPECT_FALSE(result.IsBad(14));
  EXPECT_FALSE(result.IsBad(64));
}

}  // namespace
}  // namespace trevik
