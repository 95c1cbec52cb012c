// A disk pulled at any moment of a Start is produced by the next whole Start
// exactly as a fresh disk is. For a disk of every family on each flash
// preset its flow produces, a first Start is cut (the disk is pulled:
// `unplugAfter`) once in the batch's first pass and after a spread of command
// counts across its flow; then the disk comes back without the fault and
// gets a whole Start. What it then holds must be what the same disk holds
// after a whole Start from fresh: the result, the capacity, both info-block
// copies (and page 4) but for the serial number, the partition table and the
// volume's boot sector and first FAT sector. The disks keep their contents
// across the pull in a backing folder.
//
// A disk pulled in the first pass makes Start refuse its whole batch, so the
// cuts of the first pass and those of the flows never share a batch: a
// batch of flow cuts must start, and every cut must have pulled its disk.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "app/core/console_links.h"
#include "devlink/device_record.h"
#include "devlink/info_block/info_placement.h"
#include "tests/production/geometry_refusals.h"
#include "tests/production/production_rig.h"

namespace trevik::test {
namespace {

struct Disk {
  std::string controller;
  std::string preset;
};

// Controllers with flows or rules of their own: QD426; 0x10, the QD421
// controller on the QD426 flow; QD421 0x11, made ready by register writes,
// and 0x1C, with TEST UNIT READY and tagged info pages; QD427; JQM-UFD 0x70
// (the table scan on every flash), 0x71 and 0x72. Each on every preset its
// flow produces (the others are refused for their geometry before the
// flow's first command).
std::vector<Disk> Disks() {
  std::vector<Disk> disks;
  for (const char* controller : {"Vtq2", "QD00", "QD01", "QD12", "QD21", "QD70", "QD71", "QD72"})
    for (const std::string& preset : kPresets)
      if (!RefusalFor(controller, preset, 1)) disks.push_back({controller, preset});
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
constexpr int kFlowCutsPerDisk = 6;

std::string PortSection(int port, const Disk& disk, const std::string& more) {
  return "[port " + std::to_string(port) + "]\ncontroller = " + disk.controller + "\npreset = " + disk.preset + "\n" +
         more;
}

struct Cut {
  size_t disk;
  uint64_t after;  // commands since the plug
};

// What a fresh disk's whole Start gives: the reference, the commands up to
// its worker's start (the identifications at the plug and in the first pass,
// and the status command) and the commands of the whole Start.
struct Fresh {
  Produced produced;
  uint64_t firstPass = 0;
  uint64_t total = 0;
};

std::vector<Fresh> StartFresh(ProductionRun& run, EmulatorFixture& emu, const std::vector<Disk>& disks) {
  std::array<std::atomic<uint64_t>, kPorts> workerStart{};
  run.adjustLinks = [&](ConsoleLinks& links) {
    links.bodies.start = [&emu, &workerStart, body = links.bodies.start](DeviceRecord& record) {
      workerStart[record.portIndex % kPorts] = emu.Info(record.portIndex).commandCount;
      body(record);
    };
  };
  std::vector<Fresh> fresh(disks.size());
  for (size_t first = 0; first < disks.size(); first += kPorts) {
    const size_t count = std::min<size_t>(kPorts, disks.size() - first);
    for (auto& at : workerStart) at = 0;
    std::string rig;
    for (size_t i = 0; i < count; ++i) rig += PortSection(int(i), disks[first + i], "");
    const std::vector<std::string> results = run.Start(emu, rig);
    EXPECT_GE(results.size(), count) << (results.empty() ? "" : results[0]);
    if (results.size() < count) break;
    for (size_t i = 0; i < count; ++i) {
      const Disk& d = disks[first + i];
      Fresh& f = fresh[first + i];
      f.produced = ReadBack(emu, int(i), results[i]);
      f.firstPass = workerStart[i];
      f.total = emu.Info(int(i)).commandCount;
      EXPECT_EQ(results[i], "OK") << d.controller << " on " << d.preset;
      EXPECT_GT(f.firstPass, 0u) << d.controller << " on " << d.preset << ": no worker started";
    }
  }
  run.adjustLinks = nullptr;
  return fresh;
}

// Runs `cuts` sixteen to a batch: each disk pulled after its count, then
// plugged back and started whole. A batch of flow cuts must start; every cut
// must have pulled its disk.
void RunCuts(ProductionRun& run, EmulatorFixture& emu, TempFolder& backing, const std::vector<Disk>& disks,
             const std::vector<Fresh>& fresh, const std::vector<Cut>& cuts, bool inFirstPass) {
  for (size_t first = 0; first < cuts.size(); first += kPorts) {
    const size_t count = std::min<size_t>(kPorts, cuts.size() - first);
    const std::string rigHead = "[rig]\nbacking = " + backing.File(std::string(inFirstPass ? "pass" : "flow") +
                                                                    std::to_string(first)) + "\n";
    std::string pulled = rigHead, whole = rigHead;
    for (size_t i = 0; i < count; ++i) {
      const Cut& c = cuts[first + i];
      pulled += PortSection(int(i), disks[c.disk], "fault = unplugAfter commands=" + std::to_string(c.after) + "\n");
      whole += PortSection(int(i), disks[c.disk], "");
    }
    auto name = [&](size_t i) {
      const Cut& c = cuts[first + i];
      const Disk& d = disks[c.disk];
      return d.controller + " on " + d.preset + ", pulled after " + std::to_string(c.after) + " of " +
             std::to_string(fresh[c.disk].total) + " commands (first pass " +
             std::to_string(fresh[c.disk].firstPass) + ")";
    };
    const std::vector<std::string> cut = run.Start(emu, pulled);
    ASSERT_FALSE(cut.empty());
    if (!inFirstPass) {
      EXPECT_NE(cut[0], "(not started)") << "a batch of flow cuts was refused: " << name(0);
    }
    for (size_t i = 0; i < count; ++i) EXPECT_EQ(emu.Info(int(i)).plugged, 0) << "not pulled: " << name(i);
    const std::vector<std::string> results = run.Start(emu, whole);
    ASSERT_GE(results.size(), count) << (results.empty() ? "" : results[0]);
    for (size_t i = 0; i < count; ++i)
      ExpectSame(ReadBack(emu, int(i), results[i]), fresh[cuts[first + i].disk].produced, name(i));
  }
}

TEST(PulledStartSweep, APulledDiskIsProducedByTheNextStartAsAFreshOne) {
  const std::vector<Disk> disks = Disks();
  ProductionRun run;
  TempFolder backing;  // outlives the rigs that write into it
  EmulatorFixture emu;
  ASSERT_TRUE(emu.ok()) << emu.error();
  const std::vector<Fresh> fresh = StartFresh(run, emu, disks);
  ASSERT_FALSE(HasFailure());

  // Each disk once in the first pass, and at counts spread over its flow.
  std::vector<Cut> passCuts, flowCuts;
  for (size_t d = 0; d < disks.size(); ++d) {
    const uint64_t pass = fresh[d].firstPass, flow = fresh[d].total - pass;
    passCuts.push_back({d, pass * 3 / 4});
    for (int k = 1; k <= kFlowCutsPerDisk; ++k) flowCuts.push_back({d, pass + flow * k / (kFlowCutsPerDisk + 1)});
  }
  RunCuts(run, emu, backing, disks, fresh, passCuts, true);
  RunCuts(run, emu, backing, disks, fresh, flowCuts, false);
}

}  // namespace
}  // namespace trevik::test
