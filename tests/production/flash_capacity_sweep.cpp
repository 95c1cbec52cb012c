// Fresh disks of every controller code on every flash preset, with 1 and 2
// chips, without and with many factory-bad blocks, through a whole Start on
// a backed rig, and then through a second whole Start on the same backing
// files. A disk that is produced (it ends "OK", or with only the
// reserve-exceeded code "Code:0x48 ") offers exactly the capacity its
// flow's rules give it when its flash holds that (worked out here from the
// geometry the rig reports and the bad blocks it plants), and no more than
// each zone's good blocks less those the controller keeps otherwise; its
// partition and image stay within it, fsck.fat and mdir read its volume,
// and every logical block it offers takes a write. The second Start gives
// the same row, capacity and info block as the first, and no command of
// either addresses a sector past the capacity. Every other disk ends with
// its code.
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
#include "tests/production/rule_capacity.h"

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

uint64_t Sum(const std::vector<int64_t>& blocks, uint32_t stride) {
  int64_t sum = 0;
  for (int64_t b : blocks) sum += b;
  return uint64_t(sum) * stride;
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

// What a disk shows after a Start: its row, capacity and both info-block
// copies without the serial number and the check bytes that cover it (the
// serial number is new at every Start).
struct Outcome {
  std::string row;
  uint32_t capacity = 0;
  std::vector<uint8_t> infoCopies;
  uint64_t commandsPastEnd = 0;
};

Outcome OutcomeOf(const EmulatorFixture& emu, int port, const std::string& row, bool hubFamily) {
  Outcome o;
  o.row = row;
  const DevLnkEmuDiskInfo info = emu.Info(port);
  o.capacity = info.capacity;
  o.commandsPastEnd = info.commandsPastEnd;
  const uint32_t copy1 = (hubFamily && (info.flashFlags & 0x80)) ? info.blockStride / 2u : info.blockStride;
  for (uint32_t page : {0u, copy1}) {
    std::vector<uint8_t> data = emu.ReadPageData(port, page);
    for (size_t at : {2, 63, 127, 128, 129})
      for (size_t i = at; i < (at == 2 ? 30u : at + 1) && i < data.size(); ++i) data[i] = 0;
    o.infoCopies.insert(o.infoCopies.end(), data.begin(), data.end());
  }
  return o;
}

bool Produced(const std::string& row) { return row == "OK" || row == "Code:0x48 "; }

class FlashCapacitySweep : public testing::TestWithParam<Case> {};

TEST_P(FlashCapacitySweep, ProducedDisksGetWhatTheirFlashHoldsAtEveryStart) {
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
    const std::vector<int64_t> rooms = ZoneRooms(fresh, bad);
    const uint64_t holds = Sum(rooms, fresh.blockStride);

    // Each batch backs its disks in a folder of its own: every disk starts
    // blank, and the second Start finds what the first left.
    const std::string backing = work.File("backing-" + std::to_string(first));
    std::filesystem::create_directory(backing);
    const std::string rig = "[rig]\nbacking = " + backing + "\n" + RigText(ports);
    std::vector<Outcome> firstStart;
    for (int start = 0; start < 2; ++start) {
      const std::vector<std::string> results = run.Start(emu, rig);
      ASSERT_GE(results.size(), count) << (results.empty() ? "" : results[0]);
      ASSERT_NE(results[0], "(not started)") << (run.messages.empty() ? "" : run.messages.back());
      ASSERT_TRUE(emu.Flush());
      for (size_t i = 0; i < count; ++i) {
        const std::string& code = kCodes[first + i];
        const Outcome now = OutcomeOf(emu, static_cast<int>(i), results[i], code.rfind("QD2", 0) == 0);
        SCOPED_TRACE(code + " on " + Name(c) + ", Start " + std::to_string(start + 1) + ": " + results[i]);
        EXPECT_EQ(now.commandsPastEnd, 0u) << "commands addressed sectors past the capacity";
        if (start == 0) {
          firstStart.push_back(now);
          continue;
        }
        const Outcome& before = firstStart[i];
        EXPECT_EQ(now.row, before.row) << "the second Start gives another row";
        EXPECT_EQ(now.capacity, before.capacity) << "the second Start gives another capacity";
        EXPECT_TRUE(now.infoCopies == before.infoCopies) << "the second Start writes another info block";
      }
    }
    const std::vector<std::string> results = [&] {
      std::vector<std::string> rows;
      for (const Outcome& o : firstStart) rows.push_back(o.row);
      return rows;
    }();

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
      const RuleCapacity rules = CapacityByRules(code, fresh, bad);
      const bool fits = Fits(rules, rooms);
      if (fits) {
        EXPECT_TRUE(Produced(results[i])) << "the rules give the disk what its flash holds";
      }
      if (!Produced(results[i])) {
        EXPECT_EQ(results[i].rfind("Code:", 0), 0u);
        continue;
      }
      const DevLnkEmuDiskInfo info = emu.Info(port);
      if (fits) {
        EXPECT_EQ(info.capacity, rules.Sectors(fresh.blockStride)) << "the flash holds what the rules give";
      }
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
