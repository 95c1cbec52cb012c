// A disk pulled at any moment of a Start is produced by the next whole Start
// exactly as a fresh disk is. For a disk of every family on each flash
// preset its flow produces, a first Start is cut after a spread of command
// counts across the flow (the disk is pulled: `unplugAfter`), then the disk
// comes back without the fault and gets a whole Start. What it then holds
// must be what the same disk holds after a whole Start from fresh: the
// result, the capacity, both info-block copies (and page 4) but for the
// serial number, the partition table and the volume's boot sector and first
// FAT sector. The disks keep their contents across the pull in a backing
// folder; sixteen of them run at a time.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "devlink/device_record.h"
#include "devlink/info_block/info_placement.h"
#include "tests/production/production_rig.h"

namespace trevik::test {
namespace {

struct Disk {
  std::string controller;
  std::string preset;
};

// One controller of each family on every preset its flow produces (the
// others are refused for their geometry before the flow's first command).
// QD421 twice: code 0x11, made ready by register writes, and 0x1C, with
// TEST UNIT READY and tagged info pages.
std::vector<Disk> Disks() {
  const std::vector<std::string> presets = {"small32",  "large64",   "large64x2",   "lastpage", "large4k", "halfzone",
                                            "halfblock", "special0e", "smallpage60", "plane72",  "plane74"};
  auto produces = [](const std::string& controller, const std::string& preset) {
    const bool plane = preset.rfind("plane", 0) == 0;
    if (controller == "Vtq2") return !plane && preset != "halfblock";
    if (controller == "QD21") return !plane && preset != "smallpage60";
    if (controller == "QD71") return preset != "halfblock";
    if (controller == "QD12") return preset != "smallpage60" && preset != "halfblock";
    return preset != "smallpage60";  // QD421
  };
  std::vector<Disk> disks;
  for (const char* controller : {"Vtq2", "QD01", "QD12", "QD21", "QD71"})
    for (const std::string& preset : presets)
      if (produces(controller, preset)) disks.push_back({controller, preset});
  disks.push_back({"QD72", "plane74"});
  return disks;
}

using Bytes = std::vector<uint8_t>;

// What a produced disk holds, with the bytes that differ from disk to disk
// by design (serial number and the sums over it, the volume serial) blanked.
struct Produced {
  std::string result;
  uint32_t capacity = 0;
  std::vector<Bytes> pages;  // info-block copies, then page 4 of each (QD427)
  Bytes partitionTable;
  Bytes bootSector;
  Bytes firstFatSector;
};

void Blank(Bytes& bytes, size_t from, size_t to) {
  for (size_t i = from; i <= to && i < bytes.size(); ++i) bytes[i] = 0;
}

uint32_t LE32(const Bytes& b, size_t at) {
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

Produced ReadBack(const EmulatorFixture& emu, int port, const std::string& result) {
  Produced p;
  p.result = result;
  const DevLnkEmuDiskInfo info = emu.Info(port);
  p.capacity = info.capacity;
  DeviceRecord where;
  where.chipCode = info.chipCode;
  where.flashFlags = info.flashFlags;
  where.blockStride = info.blockStride;
  const bool hub = (info.chipCode & 0xF0) == 0x20;
  for (int copy = 0; copy < 2; ++copy) {
    Bytes page = emu.ReadPageData(port, InfoCopyPage(where, copy));
    Blank(page, 2, 29);    // serial characters
    Blank(page, 63, 63);   // check byte over them
    Blank(page, 128, 129); // sum over them
    p.pages.push_back(page);
    if (hub) p.pages.push_back(emu.ReadPageData(port, InfoCopyPage(where, copy) + 4));
  }
  p.partitionTable = emu.ReadSectors(port, 0, 1);
  if (p.partitionTable.size() < 512) return p;
  const uint32_t volume = LE32(p.partitionTable, 454);
  if (volume == 0 || volume >= info.capacity) return p;
  p.bootSector = emu.ReadSectors(port, volume, 1);
  if (p.bootSector.size() < 512) return p;
  const bool fat32 = p.bootSector[22] == 0 && p.bootSector[23] == 0;
  Blank(p.bootSector, fat32 ? 67 : 39, fat32 ? 70 : 42);  // volume serial, from the clock
  const uint32_t reserved = uint32_t(p.bootSector[14]) | uint32_t(p.bootSector[15]) << 8;
  p.firstFatSector = emu.ReadSectors(port, volume + reserved, 1);
  return p;
}

// The first differing byte of two buffers, for the message.
std::string FirstDifference(const Bytes& a, const Bytes& b) {
  if (a.size() != b.size()) return "sizes " + std::to_string(a.size()) + " and " + std::to_string(b.size());
  auto [x, y] = std::mismatch(a.begin(), a.end(), b.begin());
  if (x == a.end()) return "";
  return "byte " + std::to_string(x - a.begin()) + ": " + std::to_string(*x) + " instead of " + std::to_string(*y);
}

void ExpectSame(const Produced& got, const Produced& fresh, const std::string& what) {
  SCOPED_TRACE(what);
  EXPECT_EQ(got.result, fresh.result);
  EXPECT_EQ(got.capacity, fresh.capacity) << "sectors";
  ASSERT_EQ(got.pages.size(), fresh.pages.size());
  for (size_t i = 0; i < got.pages.size(); ++i)
    EXPECT_TRUE(got.pages[i] == fresh.pages[i]) << "info page " << i << ", " << FirstDifference(got.pages[i], fresh.pages[i]);
  EXPECT_TRUE(got.partitionTable == fresh.partitionTable)
      << "partition table, " << FirstDifference(got.partitionTable, fresh.partitionTable);
  EXPECT_TRUE(got.bootSector == fresh.bootSector) << "boot sector, " << FirstDifference(got.bootSector, fresh.bootSector);
  EXPECT_TRUE(got.firstFatSector == fresh.firstFatSector)
      << "first FAT sector, " << FirstDifference(got.firstFatSector, fresh.firstFatSector);
}

constexpr int kPorts = 16;
constexpr int kCutsPerDisk = 6;

std::string PortSection(int port, const Disk& disk, const std::string& more) {
  return "[port " + std::to_string(port) + "]\ncontroller = " + disk.controller + "\npreset = " + disk.preset + "\n" +
         more;
}

TEST(PulledStartSweep, APulledDiskIsProducedByTheNextStartAsAFreshOne) {
  const std::vector<Disk> disks = Disks();
  ProductionRun run;
  TempFolder backing;  // outlives the rigs that write into it
  EmulatorFixture emu;
  ASSERT_TRUE(emu.ok()) << emu.error();

  // Fresh disks, whole Starts: the reference, and each flow's length in
  // commands (since the plug, identification included).
  std::vector<Produced> fresh(disks.size());
  std::vector<uint64_t> flowCommands(disks.size());
  for (size_t first = 0; first < disks.size(); first += kPorts) {
    const size_t count = std::min<size_t>(kPorts, disks.size() - first);
    std::string rig;
    for (size_t i = 0; i < count; ++i) rig += PortSection(int(i), disks[first + i], "");
    const std::vector<std::string> results = run.Start(emu, rig);
    ASSERT_GE(results.size(), count) << (results.empty() ? "" : results[0]);
    for (size_t i = 0; i < count; ++i) {
      const Disk& d = disks[first + i];
      fresh[first + i] = ReadBack(emu, int(i), results[i]);
      flowCommands[first + i] = emu.Info(int(i)).commandCount;
      EXPECT_EQ(results[i], "OK") << d.controller << " on " << d.preset;
    }
  }

  // Every disk cut at kCutsPerDisk points spread over its flow.
  struct Cut {
    size_t disk;
    uint64_t after;
  };
  std::vector<Cut> cuts;
  for (size_t d = 0; d < disks.size(); ++d)
    for (int k = 1; k <= kCutsPerDisk; ++k) cuts.push_back({d, flowCommands[d] * k / (kCutsPerDisk + 1)});

  for (size_t first = 0; first < cuts.size(); first += kPorts) {
    const size_t count = std::min<size_t>(kPorts, cuts.size() - first);
    const std::string rigHead = "[rig]\nbacking = " + backing.File("cut" + std::to_string(first)) + "\n";
    std::string pulled = rigHead, whole = rigHead;
    for (size_t i = 0; i < count; ++i) {
      const Cut& c = cuts[first + i];
      pulled += PortSection(int(i), disks[c.disk], "fault = unplugAfter commands=" + std::to_string(c.after) + "\n");
      whole += PortSection(int(i), disks[c.disk], "");
    }
    run.Start(emu, pulled);
    const std::vector<std::string> results = run.Start(emu, whole);
    ASSERT_GE(results.size(), count) << (results.empty() ? "" : results[0]);
    for (size_t i = 0; i < count; ++i) {
      const Cut& c = cuts[first + i];
      const Disk& d = disks[c.disk];
      ExpectSame(ReadBack(emu, int(i), results[i]), fresh[c.disk],
                 d.controller + " on " + d.preset + ", pulled after " + std::to_string(c.after) + " of " +
                     std::to_string(flowCommands[c.disk]) + " commands");
    }
  }
}

}  // namespace
}  // namespace trevik::test
