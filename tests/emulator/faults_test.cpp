// Every injected fault kind, and the command trace.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <vector>

#include "devlink/devlnk_api.h"
#include "tests/emulator/emulator_test_util.h"
#include "tests/support/emulator_fixture.h"

namespace trevik::test {
namespace {

// kStride is the distance in page addresses between blocks, so block n starts at page n * 256;
// page 2563 below is block 10, page 3.
constexpr uint32_t kStride = 256, kPage = 2048;

// Each fault is appended as a whole config line, so it must end with its own newline.
std::string Rig(const std::string& faults, const std::string& controller = "QD21") {
  return "[port 0]\ncontroller = " + controller + "\npreset = large64\n" + faults;
}

TEST(EmulatorFaults, EraseFailsAfterCycles) {
  // With after=2, the first two erases of block 7 succeed and the third returns a nonzero status.
  EmulatorFixture emu(Rig("fault = eraseFail block=7 after=2\n"));
  ASSERT_TRUE(emu.ok()) << emu.error();
  PortCommands port(0);
  EXPECT_EQ(port.EraseBlock(7 * kStride), 0);
  EXPECT_EQ(port.EraseBlock(7 * kStride), 0);
  std::vector<uint8_t> data(kPage, 0x5A);
  // The block is programmed before the failing erase so that the next check can show the erase
  // changed nothing.
  ASSERT_TRUE(port.WritePages(7 * kStride, 1, data.data(), kPage));
  EXPECT_NE(port.EraseBlock(7 * kStride), 0);
  EXPECT_EQ(emu.ReadPageData(0, 7 * kStride), data);  // the failed erase left the data
  EXPECT_EQ(port.EraseBlock(8 * kStride), 0);
}

TEST(EmulatorFaults, ProgramFailAndLatentScan) {
  EmulatorFixture emu(Rig("fault = programFail page=2563\n"));  // block 10, page 3
  ASSERT_TRUE(emu.ok()) << emu.error();
  PortCommands port(0);
  std::vector<uint8_t> data(kPage, 0);
  EXPECT_TRUE(port.WritePages(2562, 1, data.data(), kPage));
  EXPECT_FALSE(port.WritePages(2563, 1, data.data(), kPage));
  // The controller's scan marks the block; a range check then reports it.
  EXPECT_TRUE(port.Send({0xFD, 0x06, 0, 0, 0, 0, 0, 0, 0, 0}));
  // After the scan, spare byte 5 of the block's first page reads 0x00, which is the same mark a
  // factory-bad block carries.
  EXPECT_EQ(port.Spare(10 * kStride)[5], 0x00);
  auto check = port.Read({0xFD, 0x06, 0x05, 0, 0, 0, 0, 64, 0, 0}, 16);
  // The rig lists no bad blocks, so the count in byte 0 is only the block the scan marked. The
  // bitmap puts block k at bit k % 8 of byte 1 + k / 8.
  EXPECT_EQ(check[0], 1);
  EXPECT_EQ(check[2], 0x04);  // block 10: byte 1 + 1, bit 2
}

TEST(EmulatorFaults, ReadFailsAfterReads) {
  // The page fault lets one read of page 100 through and fails the next one. The LBA fault has no
  // after, so the first read that reaches sector 50 fails.
  EmulatorFixture emu(Rig("fault = readFail page=100 after=1\nfault = readFail lba=50\n"));
  ASSERT_TRUE(emu.ok()) << emu.error();
  PortCommands port(0);
  std::vector<uint8_t> buffer(2 * kPage);
  EXPECT_TRUE(port.ReadPages(99, 2, buffer.data(), kPage));
  EXPECT_FALSE(port.ReadPages(100, 1, buffer.data(), kPage));
  EXPECT_TRUE(port.ReadSectors(48, 2, buffer.data()));
  // Sectors 48-49 do not reach LBA 50, while sectors 49-50 do and fail.
  EXPECT_FALSE(port.ReadSectors(49, 2, buffer.data()));
  EXPECT_EQ(port.Read({0x03, 0, 0, 0, 18, 0}, 18)[2], 0x03);  // medium error
}

TEST(EmulatorFaults, WriteFailsAfterWrites) {
  // The fault covers LBAs 20 and 21 and lets the first matching write pass.
  EmulatorFixture emu(Rig("fault = writeFail lba=20-21 after=1\n"));
  ASSERT_TRUE(emu.ok()) << emu.error();
  PortCommands port(0);
  std::vector<uint8_t> data(2 * 512, 7);
  EXPECT_TRUE(port.WriteSectors(20, 2, data.data()));
  // This second write touching LBA 21 fails even though it writes only one sector.
  EXPECT_FALSE(port.WriteSectors(21, 1, data.data()));
  EXPECT_TRUE(port.WriteSectors(22, 2, data.data()));
  EXPECT_EQ(port.Read({0x03, 0, 0, 0, 18, 0}, 18)[12], 0x00);  // cleared by the good write
}

TEST(EmulatorFaults, SlowCommandsAnswerLate) {
  // Only opcode 0x00 (TEST UNIT READY) is delayed, by at least 30 ms.
  EmulatorFixture emu(Rig("fault = slow ms=30 opcode=0\n"));
  ASSERT_TRUE(emu.ok()) << emu.error();
  PortCommands port(0);
  auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(port.Send({0x00, 0, 0, 0, 0, 0}));
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(30));
  EXPECT_EQ(emu.Trace(0).size(), 1u);
}

TEST(EmulatorFaults, AHungCommandHoldsItsCallerUntilTheDiskLeaves) {
  // The second READ CAPACITY never comes back; other commands still do.
  EmulatorFixture emu(Rig("fault = hang opcode=0x25 after=1\n"));
  ASSERT_TRUE(emu.ok()) << emu.error();
  PortCommands port(0);
  bool answered = false;
  port.Read({0x25, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 8, &answered);
  EXPECT_TRUE(answered);
  // The held call runs on its own thread with its own PortCommands so that this thread can keep
  // sending. A std::async future blocks in its destructor until the call returns, so the disk must
  // be unplugged before the test leaves.
  auto hung = std::async(std::launch::async, [] {
    PortCommands caller(0);
    return caller.Send({0x25, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  });
  EXPECT_EQ(hung.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
  // Meanwhile the port answers for its path and other commands.
  EXPECT_NE(g_devLnk.GetPortStatuses(0), nullptr);
  EXPECT_TRUE(port.Send({0x00, 0, 0, 0, 0, 0}));
  EXPECT_EQ(hung.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
  // The disk leaves: the command fails.
  ASSERT_TRUE(emu.Plug(0, false));
  // Ten seconds bounds the wait for the unplug to release the held call, which then reports
  // failure.
  ASSERT_EQ(hung.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_FALSE(hung.get());
}

// A hang takes its filter (opcode, sub) and the matches it lets pass
// (after), together or alone; every key of another fault is refused by name.
TEST(EmulatorFaults, HangTakesOnlyItsKeys) {
  // Each string is the tail of a hang line; the empty string checks that a hang with no keys is
  // accepted.
  for (const char* keys : {"", "opcode=0x28", "opcode=0xFD sub=0x0E", "sub=0x07", "after=3",
                           "opcode=0x25 sub=0 after=1"}) {
    SCOPED_TRACE(keys);
    EmulatorFixture emu(Rig(std::string("fault = hang ") + keys + "\n"));
    EXPECT_TRUE(emu.ok()) << emu.error();
  }
  // Each key here, and a bare "after" with no value, must make the rig fail with an error that
  // names that key.
  for (const char* key : {"ms=5", "page=3", "lba=0", "block=1", "nth=1", "times=2", "count=1", "commands=4",
                          "chip=0", "byte=1", "bit=0", "error=full", "after"}) {
    SCOPED_TRACE(key);
    EmulatorFixture emu(Rig(std::string("fault = hang opcode=0x28 ") + key + "\n"));
    EXPECT_FALSE(emu.ok());
    EXPECT_NE(emu.error().find(std::string("fault \"hang\" takes no \"") + key + "\""), std::string::npos)
        << emu.error();
  }
}

TEST(EmulatorFaults, BitFlipsOnRead) {
  // The page fault flips bit 3 of byte 10 on the first read. The sector fault flips bit 0 of byte
  // 511 only after one clean read.
  EmulatorFixture emu(Rig("fault = bitFlip page=300 byte=10 bit=3\nfault = bitFlip lba=7 byte=511 bit=0 after=1\n"));
  ASSERT_TRUE(emu.ok()) << emu.error();
  PortCommands port(0);
  std::vector<uint8_t> page(kPage);
  ASSERT_TRUE(port.ReadPages(300, 1, page.data(), kPage));
  // The erased page reads 0xFF and bit 3 cleared gives 0xF7; byte 11 shows that only one byte is
  // touched.
  EXPECT_EQ(page[10], 0xF7);
  EXPECT_EQ(page[11], 0xFF);
  std::vector<uint8_t> sector(512);
  ASSERT_TRUE(port.ReadSectors(7, 1, sector.data()));
  // The unwritten sector reads zeros, so the clean read gives 0x00 and the flipped read gives
  // 0x01.
  EXPECT_EQ(sector[511], 0x00);
  ASSERT_TRUE(port.ReadSectors(7, 1, sector.data()));
  EXPECT_EQ(sector[511], 0x01);
}

TEST(EmulatorFaults, CommandFailByCountAndOpcode) {
  // nth=3 fails the port's third command whatever its opcode. times=0 on the FD 07 filter fails
  // each of the three matching sends below.
  EmulatorFixture emu(Rig("fault = commandFail nth=3\nfault = commandFail opcode=0xFD sub=0x07 times=0\n"));
  ASSERT_TRUE(emu.ok()) << emu.error();
  PortCommands port(0);
  EXPECT_TRUE(port.Send({0x00, 0, 0, 0, 0, 0}));
  EXPECT_TRUE(port.Send({0x00, 0, 0, 0, 0, 0}));
  EXPECT_FALSE(port.Send({0x00, 0, 0, 0, 0, 0}));
  EXPECT_TRUE(port.Send({0x00, 0, 0, 0, 0, 0}));
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(port.Send({0xFD, 0x07, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(EmulatorFaults, NotReadyForAWhileOrForever) {
  // Port 0 is not ready for two commands; port 1 has no count and is not ready for every command
  // tried.
  EmulatorFixture emu("[port 0]\ncontroller = QD21\nfault = notReady count=2\n"
                      "[port 1]\ncontroller = QD21\nfault = notReady\n");
  ASSERT_TRUE(emu.ok()) << emu.error();
  PortCommands port(0), never(1);
  EXPECT_FALSE(port.Send({0x00, 0, 0, 0, 0, 0}));
  auto sense = port.Read({0x03, 0, 0, 0, 18, 0}, 18);
  // Sense key 0x02 is NOT READY, and byte 12 holds the additional sense code 0x04.
  EXPECT_EQ(sense[2], 0x02);
  EXPECT_EQ(sense[12], 0x04);
  // The sense read in between does not use up the count: this second TEST UNIT READY still fails
  // and the third passes.
  EXPECT_FALSE(port.Send({0x00, 0, 0, 0, 0, 0}));
  EXPECT_TRUE(port.Send({0x00, 0, 0, 0, 0, 0}));
  for (int i = 0; i < 50; ++i) EXPECT_FALSE(never.Send({0x00, 0, 0, 0, 0, 0}));
}

TEST(EmulatorFaults, UnplugAfterCommands) {
  EmulatorFixture emu(Rig("fault = unplugAfter commands=3\n"));
  ASSERT_TRUE(emu.ok()) << emu.error();
  PortCommands port(0);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(port.Send({0x00, 0, 0, 0, 0, 0}));
  EXPECT_EQ(emu.notifications(), 1);
  EXPECT_EQ(g_devLnk.GetPortStatuses(0), nullptr);
  EXPECT_FALSE(port.Send({0x00, 0, 0, 0, 0, 0}));
  ASSERT_TRUE(emu.Plug(0, true));  // a new plug starts counting again
  EXPECT_TRUE(port.Send({0x00, 0, 0, 0, 0, 0}));
}

TEST(EmulatorFaults, WriteProtectStuckOrSettling) {
  // Port 0 reports write protect for good after its F1 command. Port 1 reports it for two queries
  // after each reload or F1 command and then clears.
  EmulatorFixture emu("[port 0]\ncontroller = QD21\nfault = stuckWriteProtect\n"
                      "[port 1]\ncontroller = QD21\nwriteProtectSettle = 2\n");
  ASSERT_TRUE(emu.ok()) << emu.error();
  PortCommands stuck(0), settling(1);
  // MODE SENSE(6) returns a header whose byte 2 holds the write-protect bit 0x80.
  auto protect = [](PortCommands& p) { return p.Read({0x1A, 0, 2, 0, 0, 0}, 8)[2]; };
  ASSERT_TRUE(stuck.Send({0xF1, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  for (int i = 0; i < 100; ++i) EXPECT_EQ(protect(stuck), 0x80);
  std::vector<uint8_t> data(512, 1);
  EXPECT_TRUE(stuck.WriteSectors(0, 1, data.data()));  // only the report is stuck
  EXPECT_EQ(protect(settling), 0x00);  // a fresh plug is writable at once
  // The reload starts the settling window: the next two reports are protected and the third is
  // not.
  ASSERT_TRUE(settling.Send({0xFD, 0x07, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(protect(settling), 0x80);
  EXPECT_EQ(protect(settling), 0x80);
  EXPECT_EQ(protect(settling), 0x00);
  ASSERT_TRUE(settling.Send({0xF1, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(protect(settling), 0x80);
}

TEST(EmulatorFaults, CorruptChipSpoilsItsSectorsOnly) {
  // The fault spoils chip 1 only, and on large64x2 that chip holds the upper half of the LBAs.
  EmulatorFixture emu("[port 0]\ncontroller = QD12\npreset = large64x2\nfault = corruptChip chip=1\n");
  ASSERT_TRUE(emu.ok()) << emu.error();
  PortCommands port(0);
  uint32_t half = emu.Info(0).capacity / 2;
  std::vector<uint8_t> data(512, 0x42), back(512);
  for (uint32_t lba : {half - 1, half}) {
    ASSERT_TRUE(port.WriteSectors(lba, 1, data.data()));
    ASSERT_TRUE(port.ReadSectors(lba, 1, back.data()));
    EXPECT_EQ(back == data, lba < half) << lba;
  }
}

TEST(EmulatorFaults, SensorSaturated) {
  EmulatorFixture emu("[port 0]\ncontroller = QD21\nfault = sensorSaturated\n");
  ASSERT_TRUE(emu.ok()) << emu.error();
  PortCommands port(0);
  auto raw = port.Read({0xCF, 0x21, 0, 0, 0, 6}, 3072);
  EXPECT_EQ(raw, std::vector<uint8_t>(3072, 0x00));  // every pixel 0xFF, sent inverted
}

TEST(EmulatorTrace, RecordsOpcodeAddressLengthAndResult) {
  EmulatorFixture emu(Rig("badBlocks = 4\n"));
  ASSERT_TRUE(emu.ok()) << emu.error();
  PortCommands port(0);
  std::vector<uint8_t> buffer(3 * 512);
  ASSERT_TRUE(port.ReadSectors(0x10203, 3, buffer.data()));
  EXPECT_NE(port.EraseBlock(4 * kStride), 0);
  // LBA 0xFFFFFF lies past the disk, so this read fails and is recorded with result 1.
  EXPECT_FALSE(port.ReadSectors(0xFFFFFF, 1, buffer.data()));
  ASSERT_TRUE(port.Send({0xFD, 0x00, 0x03, 0x8A, 0x74, 0x00, 0, 0, 0, 0}));
  auto trace = emu.Trace(0);
  ASSERT_EQ(trace.size(), 4u);
  EXPECT_EQ(trace[0].opcode, 0x28);
  EXPECT_EQ(trace[0].address, 0x10203u);
  EXPECT_EQ(trace[0].count, 3u);
  EXPECT_EQ(trace[0].length, 3u * 512);
  EXPECT_EQ(trace[0].result, 0);
  EXPECT_EQ(std::vector<uint8_t>(trace[0].cdb, trace[0].cdb + 10),
            (std::vector<uint8_t>{0x28, 0, 0, 1, 2, 3, 0, 0, 3, 0}));
  EXPECT_EQ(trace[1].opcode, 0xFE);
  EXPECT_EQ(trace[1].address, 4 * kStride);
  // reply holds the status byte the erase returned, which is 1 for the factory-bad block, while
  // the command itself completed.
  EXPECT_EQ(trace[1].reply, 1u);
  EXPECT_EQ(trace[2].result, 1);
  // sub is taken from CDB byte 1, and the register address 0x8A74 from bytes 3-4.
  EXPECT_EQ(trace[3].sub, 0x00);
  EXPECT_EQ(trace[3].address, 0x8A74u);
  emu.ClearTrace(0);
  EXPECT_TRUE(emu.Trace(0).empty());
}

TEST(EmulatorTrace, KeepsTheNewestEntriesUpToTheLimit) {
  EmulatorFixture emu("[rig]\ntraceLimit = 4\n" + Rig(""));
  ASSERT_TRUE(emu.ok()) << emu.error();
  PortCommands port(0);
  std::vector<uint8_t> sector(512);
  for (uint32_t lba = 0; lba < 10; ++lba) ASSERT_TRUE(port.ReadSectors(lba, 1, sector.data()));
  auto trace = emu.Trace(0);
  ASSERT_EQ(trace.size(), 4u);
  // Ten reads at LBAs 0-9 leave only the newest four, 6 through 9; older entries are dropped.
  EXPECT_EQ(trace.front().address, 6u);
  EXPECT_EQ(trace.back().address, 9u);
}

}  // namespace
}  // namespace trevik::test
