// Every combination of the rows that decide a disk's partition plan, on one
// small backed disk of each family, through a whole Start: a combination no
// disk can carry as asked is refused before any command changes a disk, with
// a message that names its rows; every other one ends "OK" with the info
// block's Security Area bound, password and hint as planned and each source
// folder's file in the volume of its own area, read back from the emulated
// flash and sectors. DiskType and the password and hint decide no area; they
// take their four pairs in turn over the combinations of the other rows.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "params/device_param_record.h"
#include "tests/fat_copy/fat_tools.h"
#include "tests/production/production_rig.h"

namespace trevik::test {
namespace {

constexpr uint16_t kRest = 0xFFFF;
constexpr uint32_t kSectorsPerMb = 2048;

enum Family { k426, k421, k427, kJqm };
struct FamilyDisk {
  const char* name;
  const char* controller;  // QD06: a QD421 code with a hidden area
  DeviceParamRecord* record;
  bool hidden;  // HiddenBlk counts
};
const FamilyDisk kFamilies[] = {{"QD426", "Vtq2", &g_param426, false},
                                {"QD421", "QD06", &g_param421, true},
                                {"QD427", "QD21", &g_param427, true},
                                {"JQM-UFD", "QD71", &g_paramJQMUFD, false}};

struct Rows {
  bool pub1 = false;
  uint16_t pub1Mb = 0;
  bool sec = false;
  uint16_t secMb = 0;
  bool pub2 = false;
  uint16_t hiddenMb = 0;
  bool monovol = false;  // LUN0Autorun
  bool fixed = false;    // DiskType
  bool password = false; // a password and a hint
};

std::string Describe(const Rows& r) {
  return "Pub1Option " + std::to_string(r.pub1) + " Pub1Blk " + std::to_string(r.pub1Mb) + " SecOption " +
         std::to_string(r.sec) + " SecBlk " + std::to_string(r.secMb) + " Pub2Option " + std::to_string(r.pub2) +
         " HiddenBlk " + std::to_string(r.hiddenMb) + " LUN0Autorun " + std::to_string(r.monovol) + " DiskType " +
         std::to_string(r.fixed) + " password " + std::to_string(r.password);
}

// What a disk of the family gets for the rows, as the operator reads the
// rows: the start of the Security Area and of Public Area II in MB, or a
// refusal.
struct Expected {
  bool refused = false;
  bool pub1Files = false;  // Public Area I has a size to hold files
  uint64_t secStartMb = 0;
  uint64_t pub2StartMb = 0;
};

Expected Expect(const Rows& r, Family f) {
  Expected e;
  const uint64_t hidden = kFamilies[f].hidden ? r.hiddenMb : 0;
  e.refused = true;
  if (f == k427 && r.monovol) {
    // Hidden block, then the Security Area; no Public Area I.
    if (r.secMb == 0 || r.secMb == kRest || r.hiddenMb == 0 || !r.sec) return e;
    e.refused = false;
    e.secStartMb = hidden;
    e.pub2StartMb = hidden + r.secMb;
    return e;
  }
  const bool alone = !r.sec && !r.pub2;
  // Public Area I with no size in front of another area: nothing bounds it.
  const bool pub1Sized = r.pub1Mb != 0 || (f == k427 && hidden != 0);
  if (!r.pub1 || r.pub1Mb == kRest || !pub1Sized) {
    e.refused = !alone;
    e.pub1Files = r.pub1 && r.pub1Mb != 0;
    return e;
  }
  e.pub1Files = r.pub1Mb != 0;
  if (r.sec && (r.secMb == 0 || (r.secMb == kRest && r.pub2))) return e;
  e.refused = false;
  e.secStartMb = r.pub1Mb + hidden;
  e.pub2StartMb = e.secStartMb + (r.sec ? r.secMb : 0);
  return e;
}

void SetRows(DeviceParamRecord& p, const Rows& r, const Expected& e, const std::string& folders) {
  p.Pub1Option = r.pub1 ? '1' : '0';
  p.Pub1Blk = r.pub1Mb;
  p.SecOption = r.sec ? '1' : '0';
  p.SecBlk = r.secMb;
  p.Pub2Option = r.pub2 ? '1' : '0';
  p.HiddenBlk = r.hiddenMb;
  p.LUN0Autorun = r.monovol ? '1' : '0';
  p.AutorunOption = '0';
  p.DiskType = r.fixed ? '1' : '0';
  std::memset(p.Password, 0, sizeof p.Password);
  std::memset(p.Hint, 0, sizeof p.Hint);
  if (r.password) {
    SetFieldText(p.Password, "k3Y9", '\0');
    SetFieldText(p.Hint, "the hint of the Security Area", '\0');
  }
  SetFieldText(p.Pub1Folder, e.pub1Files ? folders + "/pub1" : "", '\0');
  SetFieldText(p.SecFolder, r.sec ? folders + "/sec" : "", '\0');
  SetFieldText(p.Pub2Folder, r.pub2 ? folders + "/pub2" : "", '\0');
}

uint32_t Le16(const std::vector<uint8_t>& b, size_t at) { return b[at] | b[at + 1] << 8; }
uint32_t Le32(const std::vector<uint8_t>& b, size_t at) { return Le16(b, at) | Le16(b, at + 2) << 16; }

// The contents of the root-directory file `name` (8.3, 11 bytes) of the FAT
// volume at `base` (behind its master boot record when it has one), read
// from the emulated sectors; "(none)" when the volume does not hold it.
std::string RootFile(const EmulatorFixture& emu, int port, uint32_t base, const char* name) {
  std::vector<uint8_t> s = emu.ReadSectors(port, base, 1);
  if (s.size() < 512) return "(unreadable)";
  uint32_t boot = base;
  const uint8_t type = s[450];
  const uint32_t start = Le32(s, 454);
  const bool mbr = (type == 0x01 || type == 0x04 || type == 0x06 || type == 0x0B || type == 0x0C || type == 0x0E) &&
                   (start == 32 || start == 63);
  if (mbr) boot += start, s = emu.ReadSectors(port, boot, 1);
  if (s.size() < 512 || s[510] != 0x55 || s[511] != 0xAA || Le16(s, 11) != 512) return "(no volume)";
  const uint32_t spc = s[13], reserved = Le16(s, 14), fats = s[16], rootEntries = Le16(s, 17);
  const uint32_t fatSectors = Le16(s, 22) ? Le16(s, 22) : Le32(s, 36);
  const uint32_t rootSectors = rootEntries * 32 / 512;
  const uint32_t data = boot + reserved + fats * fatSectors + rootSectors;
  const uint32_t rootLba = rootEntries ? boot + reserved + fats * fatSectors : data + (Le32(s, 44) - 2) * spc;
  const std::vector<uint8_t> root = emu.ReadSectors(port, rootLba, rootEntries ? rootSectors : spc);
  for (size_t at = 0; at + 32 <= root.size() && root[at] != 0; at += 32) {
    if (std::memcmp(&root[at], name, 11) != 0) continue;
    const uint32_t cluster = Le16(root, at + 26) | Le16(root, at + 20) << 16;
    const std::vector<uint8_t> file = emu.ReadSectors(port, data + (cluster - 2) * spc, 1);
    return std::string(file.begin(), file.begin() + std::min<size_t>(Le32(root, at + 28), file.size()));
  }
  return "(none)";
}

class PlanCrossProduct : public testing::TestWithParam<uint16_t> {};

// Each shard takes one Public Area I size; together they cover the product.
TEST_P(PlanCrossProduct, EveryCombinationIsProducedAsPlannedOrRefusedUntouched) {
  TempFolder folders;
  WriteTree(folders.path(), {{"pub1/PUB1.TXT", "public area one"},
                             {"sec/SEC.TXT", "security area"},
                             {"pub2/PUB2.TXT", "public area two"}});
  ProductionRun run;
  TempFolder backing;
  EmulatorFixture emu;
  ASSERT_TRUE(emu.ok()) << emu.error();
  int produced = 0, refused = 0, combinations = 0;
  for (int pub1 = 0; pub1 < 2; ++pub1)
    for (uint16_t secMb : {uint16_t{0}, uint16_t{1}, uint16_t{10}, kRest})
      for (int sec = 0; sec < 2; ++sec)
        for (int pub2 = 0; pub2 < 2; ++pub2)
          for (uint16_t hiddenMb : {uint16_t{0}, uint16_t{4}})
            for (int monovol = 0; monovol < 2; ++monovol) {
                  // DiskType and the password and hint decide no area: they
                  // take their four pairs in turn.
                  const int turn = combinations++ % 4;
                  const Rows r{pub1 == 1, GetParam(), sec == 1, secMb,    pub2 == 1,
                               hiddenMb,  monovol == 1, (turn & 1) != 0, (turn & 2) != 0};
                  // The families that produce the rows run together, and so
                  // do those that refuse them: one refusal stops a batch.
                  for (bool refusing : {false, true}) {
                    std::vector<Family> families;
                    std::vector<RigPort> ports;
                    for (Family f : {k426, k421, k427, kJqm}) {
                      const Expected e = Expect(r, f);
                      SetRows(*kFamilies[f].record, r, e, folders.path());
                      // Each family keeps its port and so its backed disk.
                      const bool runs = e.refused == refusing;
                      if (runs) families.push_back(f);
                      ports.push_back({kFamilies[f].controller, "large64", runs ? "" : "plugged = 0"});
                    }
                    if (families.empty()) continue;
                    SCOPED_TRACE(Describe(r) + (refusing ? ", refused" : ", produced"));
                    const std::vector<std::string> results =
                        run.Start(emu, "[rig]\nbacking = " + backing.path() + "\n" + RigText(ports));
                    for (const Family f : families) {
                      const int port = static_cast<int>(f);
                      const size_t i = static_cast<size_t>(f);
                      SCOPED_TRACE(kFamilies[f].name);
                      if (refusing) {
                        ++refused;
                        ASSERT_GT(results.size(), i + 1);
                        ASSERT_EQ(results[0], "(not started)");
                        for (const DevLnkEmuTraceEntry& e : emu.Trace(port)) {
                          ASSERT_FALSE(ProductionRun::ChangesDisk(e)) << ProductionRun::Describe(e);
                        }
                        ASSERT_FALSE(run.messages.empty());
                        // The general line, then what is at fault.
                        EXPECT_NE(run.messages.back().find("!!!\n"), std::string::npos) << run.messages.back();
                        continue;
                      }
                      ++produced;
                      ASSERT_GT(results.size(), i);
                      ASSERT_NE(results[0], "(not started)") << (run.messages.empty() ? "" : run.messages.back());
                      ASSERT_EQ(results[i], "OK") << ProductionRun::FailedCommands(emu, port);
                      const Expected e = Expect(r, f);
                      const uint32_t stride = emu.Info(port).blockStride;
                      const std::vector<uint8_t> info = emu.ReadPageData(port, 0);
                      ASSERT_GE(info.size(), 268u);
                      if (r.sec) {
                        EXPECT_EQ(Le16(info, 40), e.secStartMb * kSectorsPerMb / stride) << "Security Area bound";
                        const DeviceParamRecord& p = *kFamilies[f].record;
                        EXPECT_EQ(std::memcmp(&info[42], p.Password, 4), 0) << "password";
                        EXPECT_EQ(std::memcmp(&info[130], p.Hint, 32), 0) << "hint";
                        EXPECT_EQ(RootFile(emu, port, e.secStartMb * kSectorsPerMb, "SEC     TXT"), "security area");
                        EXPECT_NE(RootFile(emu, port, 0, "SEC     TXT"), "security area") << "at sector 0";
                      }
                      if (e.pub1Files) {
                        EXPECT_EQ(RootFile(emu, port, 0, "PUB1    TXT"), "public area one");
                      }
                      if (r.pub2) {
                        EXPECT_EQ(RootFile(emu, port, e.pub2StartMb * kSectorsPerMb, "PUB2    TXT"),
                                  "public area two");
                      }
                    }
                  }
                }
  // Every combination ran, on every family.
  EXPECT_EQ(combinations, 2 * 4 * 2 * 2 * 2 * 2);
  EXPECT_EQ(produced + refused, combinations * 4);
}

INSTANTIATE_TEST_SUITE_P(Pub1Blk, PlanCrossProduct, testing::Values(uint16_t{0}, uint16_t{10}, kRest),
                         [](const testing::TestParamInfo<uint16_t>& info) { return std::to_string(info.param); });

}  // namespace
}  // namespace trevik::test
