/*
 * Tests the Log.txt report. Records built by Disk feed BuildLogText, whose whole text must match a
 * golden string. WriteLogFile must replace a read-only old file, and must report a folder it
 * cannot write to through the message sink, giving the path and the reason.
 */
#include "app/core/log_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "devlink/device_record.h"
#include "tests/support/test_support.h"

namespace trevik {
namespace {

// Every disk built here has the same identity, so the golden text shares its lines through
// connected(). 256000 sectors of 512 bytes is 125 MiB, which is the "Capacity : 125MB" line.
std::unique_ptr<DeviceRecord> Disk(uint8_t port, uint8_t chipCode) {
  auto r = std::make_unique<DeviceRecord>();
  r->portIndex = port;
  r->chipCode = chipCode;
  std::memcpy(r->vendorId, "QDISK   ", 8);
  std::memcpy(r->productId, "USB Flash Disk\0\0", 16);
  std::memcpy(r->serialNumber, "00000000010000", 14);
  r->vid = 0x0B3E;
  r->pid = 0x0530;
  r->capacity = 256000;
  r->sectorSize = 512;
  r->chipCount = 1;
  r->blockStride = 256;
  r->flashType = 0x25;
  r->highSpeed = 1;
  return r;
}

std::string ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), {}};
}

TEST(LogFile, GoldenReport) {
  auto ok = Disk(0, 0x21);
  ok->totalBadBlocks = 7;
  // A record with only its port set is reported as "Port 1 : no device", with no identity lines.
  auto empty = std::make_unique<DeviceRecord>();
  empty->portIndex = 1;
  auto failed = Disk(2, 0x81);
  failed->flashType = 0;
  failed->AddError(DEVERR_CHIP_COUNT | DEVERR_BAD_BLOCKS);
  auto stopped = Disk(3, 0x71);
  auto lowBits = Disk(4, 0x21);
  lowBits->AddError(DEVERR_CAPACITY);

  // The second field set to true marks a stopped port, which the expected text shows as "Not
  // Complete" instead of a result.
  std::vector<LogPort> ports = {{ok.get(), false}, {empty.get(), false}, {failed.get(), false},
                                {stopped.get(), true}, {lowBits.get(), false}};
  const std::string dash = std::string(55, '-') + "\r\n";
  // Every disk of the table shares its identity lines.
  auto connected = [&](int port, const std::string& status, const std::string& flash, int bad) {
    return dash + "Port " + std::to_string(port) + " : Connect\r\nstatus : " + status +
           "\r\nCapacity : 125MB\r\nVID/PID : b3e/530\r\nInquiry : QDISK    USB Flash Disk\r\n"
           "Serial Number : 00000000010000\r\nFlash ID : " + flash +
           "\r\nOperating Mode :  2.0 - Single\r\nTotal Bad Blocks : " + std::to_string(bad) + "\r\n";
  };
  const std::string expected = "Unit Test Result\r\n" + std::string(55, '=') +
                               "\r\nStart Time : 10:00:00\r\nEnd Time : 10:05:00\r\n" +
                               connected(0, "OK", "Toshiba-256 x 1", 7) + dash + "Port 1 : no device\r\n" +
                               connected(2, "Code:0x44 ", "Samsung_C-2048 x 1", 0) +
                               connected(3, "Not Complete", "", 0) + connected(4, "Code:", "Toshiba-256 x 1", 0);
  EXPECT_EQ(BuildLogText(ports, "10:00:00", "10:05:00"), expected);
}

TEST(LogFile, ReplacesAReadOnlyOldFile) {
  test::TempFolder folder;
  const std::string path = folder.File("Log.txt");
  { std::ofstream(path) << "old"; }
  // The old file is made read-only, so the write passes only if it replaces the file rather than
  // opening it for writing.
  chmod(path.c_str(), 0444);
  auto disk = Disk(0, 0x21);
  ASSERT_EQ(WriteLogFile(folder.path(), {{disk.get(), false}}, "a", "b"), 1);
  // rfind at position 0 is a prefix check: the new report must begin the file.
  EXPECT_EQ(ReadFile(path).rfind("Unit Test Result\r\n", 0), 0u);
}

TEST(LogFile, AFileThatCannotBeWrittenIsNamedWithTheReason) {
  test::CapturedOutput output;
  auto disk = Disk(0, 0x21);
  EXPECT_EQ(WriteLogFile("/nonexistent/folder", {{disk.get(), false}}, "a", "b"), 0);
  ASSERT_EQ(output.messages.size(), 1u);
  // The message gives the full path and the system's reason.
  EXPECT_EQ(output.messages[0], "Log.txt was not written: /nonexistent/folder/Log.txt: No such file or directory !!!");
}

}  // namespace
}  // namespace trevik
