// Fresh disks of every controller code on every flash preset, with 1 and 2
// chips, without and with many factory-bad blocks, through a whole Start on
// a backed rig. A disk that is produced (it ends "OK", or with only the
// reserve-exceeded code "Code:0x48 ") offers no more than its flash holds:
// its capacity, its partition and its image stay within the good blocks of
// each zone less the blocks the controller keeps, computed here from the
// geometry the rig reports; fsck.fat and mdir read its volume, and every
// logical block it offers takes a write. Every other disk ends with its code.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "devlink/commands/device_commands.h"
#include "devlink/device_record.h"
#include "tests/fat_format/image_tools.h"
#include "tests/production/geometry_refusals.h"
#include "tests/production/production_rig.h"

namespace trevik::test {
namespace {

// Every controller code the identification table knows.
const std::vector<std::string> kCodes = {
    "Vtq1", "Vtq2", "Vtq3", "Vtq4",                                  // QD426
    "QD00", "QD01", "QD02", "QD03", "QD04", "QD05", "QD06",          // QD00: the QD426 flow
    "QD10", "QD11", "QD12", "QD13", "QD14", "QD15",                  // QD421
    "QD20", "QD21", "QD22", "QD23", "QD24", "QD25",                  // QD427
    "QD70", "QD71", "QD72", "QD73", "QD74", "QD75",                  // JQM-UFD
};

// Blocks every zone keeps free for the controller's writes, and the two
// blocks of the info block at the start of the flash.
constexpr int64_t kSpareBlocksPerZone = 2;
constexpr int64_t kInfoBlocks = 2;

struct Case {
  std::string preset;
  int chips;
  bool badBlocks;
};

std::string Name(const Case& c) { return c.preset + "_x" + std::to_string(c.chips) + (c.badBlocks ? "_bad" : ""); }
void PrintTo(const Case& c, std::ostream* out) { *out << Name(c); }

// Many bad blocks: 3/16 of zone 0 from block 10 on, and 5 blocks in the
// middle of the flash's last zone.
std::vector<uint32_t> BadBlocksOf(const DevLnkEmuDiskInfo& fresh) {
  std::vector<uint32_t> bad;
  for (uint32_t b = 10; b < 10 + fresh.blocksPerZone * 3u / 16u; ++b) bad.push_back(b);
  const uint32_t lastZone = fresh.totalBlocks - fresh.blocksPerZone;
  for (uint32_t b = 0; b < 5; ++b) bad.push_back(lastZone + fresh.blocksPerZone / 2 + b);
  return bad;
}

std::string RigList(const std::vector<uint32_t>& blocks) {
  std::string list;
  for (uint32_t b : blocks) list += (list.empty() ? "" : ",") + std::to_string(b);
  return list;
}

// The sectors the flash holds: per zone its good blocks less the spare ones
// (and the info block's in the first zone). Multi-plane flash has a block of
// every plane behind each block of a zone and keeps its bad blocks in the
// planes' own reserve, so only the spare blocks count there.
uint64_t FlashHolds(const DevLnkEmuDiskInfo& fresh, const std::vector<uint32_t>& bad) {
  const bool multiPlane = (fresh.flashType & 0xF0) == 0x70;
  uint64_t sectors = 0;
  for (uint32_t zone = 0; zone < uint32_t{fresh.zonesPerChip} * fresh.chipCount; ++zone) {
    int64_t room = int64_t{fresh.blocksPerZone} - kSpareBlocksPerZone;
    if (!multiPlane)
      room -= (zone == 0 ? kInfoBlocks : 0) + std::count_if(bad.begin(), bad.end(), [&](uint32_t b) { return b / fresh.blocksPerZone == zone; });
    sectors += uint64_t(std::max<int64_t>(room, 0)) * fresh.blockStride;
  }
  return sectors;
}

uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
  return uint32_t{b[at]} | uint32_t{b[at + 1]} << 8 | uint32_t{b[at + 2]} << 16 | uint32_t{b[at + 3]} << 24;
}

uint64_t FileBytes(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? uint64_t(st.st_size) : 0;
}

// The first logical block the disk offers that takes no write (its last
// sector), or -1 when every one does.
int64_t FirstUnwritableBlock(int port, uint32_t capacity, uint32_t stride) {
  DeviceRecord record{};
  record.portIndex = static_cast<uint8_t>(port);
  record.sectorSize = 512;
  std::vector<uint8_t> sector(512, 0xA5);
  for (uint64_t end = stride; end - stride < capacity; end += stride) {
    const uint32_t lba = static_cast<uint32_t>(std::min<uint64_t>(end, capacity) - 1);
    if (WriteSectors(lba, 1, sector.data(), &record) != 1) return static_cast<int64_t>(end / stride - 1);
  }
  return -1;
}

class FlashCapacitySweep : public testing::TestWithParam<Case> {};

TEST_P(FlashCapacitySweep, ProducedDisksFitTheirFlash) {
  const Case& c = GetParam();
  // The backed disks save their flash files with fsync at every reload: in
  // memory, where the system has a memory file system, that costs nothing.
  if (std::filesystem::is_directory("/dev/shm")) ::setenv("TMPDIR", "/dev/shm", 1);
  ProductionRun run;
  EmulatorFixture emu;
  ASSERT_TRUE(emu.ok()) << emu.error();
  int judged = 0;
  TempFolder work;
  for (size_t first = 0; first < kCodes.size(); first += 16) {
    const size_t count = std::min<size_t>(16, kCodes.size() - first);
    std::vector<RigPort> ports;
    for (size_t i = 0; i < count; ++i)
      ports.push_back({kCodes[first + i], c.preset, "chipCount = " + std::to_string(c.chips)});
    // The geometry a fresh disk reports, before anything is written.
    ASSERT_TRUE(emu.LoadRig(RigText(ports))) << emu.error();
    const DevLnkEmuDiskInfo fresh = emu.Info(0);
    const std::vector<uint32_t> bad = c.badBlocks ? BadBlocksOf(fresh) : std::vector<uint32_t>{};
    if (c.badBlocks)
      for (RigPort& p : ports) p.more += "\nbadBlocks = " + RigList(bad);
    const uint64_t holds = FlashHolds(fresh, bad);

    // Each batch backs its disks in a folder of its own: every disk starts blank.
    const std::string backing = work.File("backing-" + std::to_string(first));
    std::filesystem::create_directory(backing);
    const std::vector<std::string> results = run.Start(emu, "[rig]\nbacking = " + backing + "\n" + RigText(ports));
    ASSERT_GE(results.size(), count) << (results.empty() ? "" : results[0]);
    ASSERT_NE(results[0], "(not started)") << (run.messages.empty() ? "" : run.messages.back());
    ASSERT_TRUE(emu.Flush());

    std::vector<std::string> volumes;
    std::vector<int> volumePorts;
    for (size_t i = 0; i < count; ++i) {
      const int port = static_cast<int>(i);
      const std::string& code = kCodes[first + i];
      SCOPED_TRACE(code + " on " + Name(c) + ": " + results[i]);
      ++judged;
      if (!c.badBlocks) {
        const Refusal* refusal = RefusalFor(code, c.preset, c.chips);
        EXPECT_EQ(results[i], refusal ? refusal->status : "OK") << (refusal ? refusal->reason : "no refusal");
      }
      if (results[i] != "OK" && results[i] != "Code:0x48 ") {
        EXPECT_EQ(results[i].rfind("Code:", 0), 0u);
        continue;
      }
      const DevLnkEmuDiskInfo info = emu.Info(port);
      EXPECT_LE(info.capacity, holds) << "the flash holds " << holds << " sectors";
      const std::vector<uint8_t> mbr = emu.ReadSectors(port, 0, 1);
      ASSERT_EQ(mbr.size(), 512u);
      const uint64_t start = Le32(mbr, 454), end = start + Le32(mbr, 458);
      EXPECT_LE(end, info.capacity) << "partition 1 ends past the disk";
      const std::string image = emu.ImagePath(port);
      EXPECT_GE(FileBytes(image), end * 512) << "the image does not reach the end of partition 1";
      volumes.push_back(work.File("volume-" + std::to_string(first + i)));
      volumePorts.push_back(port);
      ExportSectors(image, start, end - start, volumes.back());
      const ToolRun listed = ListRoot(image, start);
      EXPECT_EQ(listed.exitCode, 0) << "mdir of partition 1: " << listed.output;
    }
    const std::vector<std::string> problems = FsckProblemsOfEach(volumes);
    for (size_t v = 0; v < volumes.size(); ++v) {
      const int port = volumePorts[v];
      SCOPED_TRACE(kCodes[first + port] + " on " + Name(c));
      EXPECT_EQ(problems[v], "") << "fsck.fat of partition 1";
      // Written last: the writes land in the volume just checked.
      const DevLnkEmuDiskInfo info = emu.Info(port);
      EXPECT_EQ(FirstUnwritableBlock(port, info.capacity, info.blockStride), -1)
          << "a logical block the disk offers has no room in its flash";
    }
  }
  EXPECT_EQ(judged, static_cast<int>(kCodes.size())) << "every controller code of the case ran";
}

std::vector<Case> AllCases() {
  std::vector<Case> cases;
  for (const std::string& preset : kPresets)
    for (int chips : {1, 2})
      for (bool bad : {false, true}) cases.push_back({preset, chips, bad});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Presets, FlashCapacitySweep, testing::ValuesIn(AllCases()),
                         [](const testing::TestParamInfo<Case>& info) { return Name(info.param); });

}  // namespace
}  // namespace trevik::test
