// A QD427 disk with a Security Area and a hidden block, through a whole
// Start: the Security volume is filled to its end, and every file must read
// back whole with mtools after the run, whatever ClearBlk cleared. The hidden
// block lies just below the Security Area, outside every volume.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "params/device_param_record.h"
#include "tests/fat_copy/fat_tools.h"
#include "tests/fat_format/image_tools.h"
#include "tests/production/production_rig.h"

namespace trevik::test {
namespace {

constexpr uint32_t kSectorsPerMb = 2048;

struct SecurityCase {
  const char* name;
  bool monovol;  // Monovol Autorun: hidden block, Security Area, Autorun Area
  int hiddenMb;
  int publicMb;  // Public Area I in front of the hidden block (not in Monovol)
  int securityMb;
};

void PrintTo(const SecurityCase& c, std::ostream* os) { *os << c.name; }

// Files that fill the Security volume to its last clusters: as many bytes
// as the volume holds, less the clusters of the folder entries.
Tree FillingTree(uint64_t bytes) {
  Tree tree;
  constexpr uint64_t kFile = 1 << 20;
  for (int i = 0; bytes > 0; ++i) {
    const uint64_t size = std::min(bytes, kFile);
    std::string data(size, '\0');
    for (uint64_t k = 0; k < size; ++k) data[k] = static_cast<char>('A' + (k / 512 + i) % 26);
    tree["F" + std::to_string(i) + ".BIN"] = data;
    bytes -= size;
  }
  return tree;
}

// A little less than the data area of a FAT16 volume of `sectors` 512-byte
// sectors in 512-byte clusters: counted with 32 reserved sectors, two FATs
// rounded up to 16 sectors and a root of 32 sectors (the formatter reserves
// fewer sectors on so small a volume and does not round its FATs).
uint64_t DataBytes(uint64_t sectors) {
  const uint64_t fat = (sectors - 32 - 32 + 258 - 1) / 258;
  return (sectors - 32 - 2 * ((fat + 15) / 16 * 16) - 32) * 512;
}

void SetPlan(const SecurityCase& c, const std::string& folder) {
  DeviceParamRecord& p = g_param427;
  p.HiddenBlk = static_cast<uint16_t>(c.hiddenMb);
  p.SecBlk = static_cast<uint16_t>(c.securityMb);
  p.SecOption = '1';
  SetFieldText(p.SecFolder, folder, '\0');
  SetFieldText(p.Password, "1234", '\0');
  if (c.monovol) {
    p.LUN0Autorun = '1';
    p.AutorunOption = '1';
    p.Pub1Option = p.Pub2Option = '0';
    p.Pub1Blk = 0;
  } else {
    p.LUN0Autorun = '0';
    p.Pub1Option = p.Pub2Option = '1';
    p.AutorunOption = '0';
    p.Pub1Blk = static_cast<uint16_t>(c.publicMb);
  }
}

class SecurityArea : public testing::TestWithParam<SecurityCase> {};

TEST_P(SecurityArea, EveryFileReadsBackAfterAWholeStart) {
  const SecurityCase& c = GetParam();
  const uint64_t first = uint64_t(c.publicMb + c.hiddenMb) * kSectorsPerMb;
  const uint64_t sectors = uint64_t(c.securityMb) * kSectorsPerMb;
  TempFolder source, backing, out;
  // A little room for the directory entries and the size check's margin.
  const Tree tree = FillingTree(DataBytes(sectors) - 64 * 512);
  WriteTree(source.path(), tree);

  ProductionRun run;
  SetPlan(c, source.path());
  EmulatorFixture emu;
  ASSERT_TRUE(emu.ok()) << emu.error();
  const std::vector<std::string> results =
      run.Start(emu, "[rig]\nbacking = " + backing.path() + "\n" + RigText({{"QD21", "large64", ""}}));
  ASSERT_FALSE(results.empty());
  EXPECT_EQ(results[0], "OK") << "failed commands:" << ProductionRun::FailedCommands(emu, 0);

  const std::vector<uint8_t> hidden =
      emu.ReadSectors(0, first - uint32_t(c.hiddenMb) * kSectorsPerMb, uint32_t(c.hiddenMb) * kSectorsPerMb);
  EXPECT_TRUE(std::all_of(hidden.begin(), hidden.end(), [](uint8_t b) { return b == 0xFF; }))
      << "the hidden block below the Security Area is not cleared";

  // The info block bounds the Security Area and keeps its password.
  const std::vector<uint8_t> info = emu.ReadPageData(0, 0);
  ASSERT_GE(info.size(), 46u);
  const uint32_t blockSectors = emu.Info(0).blockStride;
  EXPECT_EQ(info[40] | info[41] << 8, first / blockSectors) << "Security Area bound (bytes 40-41)";
  EXPECT_EQ(std::string(info.begin() + 42, info.begin() + 46), "1234") << "password (bytes 42-45)";

  ASSERT_TRUE(emu.Flush());
  const std::string volume = backing.File("security");
  ExportSectors(emu.ImagePath(0), first, sectors, volume);
  EXPECT_EQ(FsckProblems(volume), "");
  ASSERT_TRUE(CopyOut(volume, 0, out.path()));
  EXPECT_EQ(TreeDifference(AsMtoolsShows(tree), ReadTree(out.path())), "");
  emu.LoadRig("[port 0]\ncontroller = QD02\nplugged = 0\n");
}

INSTANTIATE_TEST_SUITE_P(Qd427, SecurityArea,
                         testing::Values(SecurityCase{"MonovolHidden4Security20", true, 4, 0, 20},
                                         SecurityCase{"PublicHidden4Security20", false, 4, 10, 20},
                                         SecurityCase{"PublicNoHiddenSecurity20", false, 0, 10, 20}),
                         [](const testing::TestParamInfo<SecurityCase>& info) { return std::string(info.param.name); });


// One-volume Autorun without a hidden block would give the Security Area no
// bound in the info block, and so no password: Start refuses it, with the
// sheet's message, before a command goes to any disk.
TEST(SecurityArea, MonovolWithoutHiddenBlockIsRefusedBeforeAnyCommand) {
  TempFolder source;
  WriteTree(source.path(), {{"A.TXT", "secret"}});
  ProductionRun run;
  SetPlan(SecurityCase{"MonovolNoHiddenSecurity20", true, 0, 0, 20}, source.path());
  EmulatorFixture emu;
  ASSERT_TRUE(emu.ok()) << emu.error();
  const std::vector<std::string> results =
      run.Start(emu, RigText({{"QD21", "large64", ""}, {"QD21", "large64", ""}}));
  ASSERT_GE(results.size(), 3u);
  EXPECT_EQ(results[0], "(not started)");
  for (int port = 0; port < 2; ++port) {
    EXPECT_EQ(results[port + 1], "Code:0xa2 ") << "port " << port;
    for (const DevLnkEmuTraceEntry& e : emu.Trace(port))
      EXPECT_FALSE(ProductionRun::ChangesDisk(e)) << "port " << port << ": " << ProductionRun::Describe(e);
  }
  ASSERT_FALSE(run.messages.empty());
  EXPECT_EQ(run.messages.back(),
            "Device Checking Error, Please Check Device Setting!!!\n"
            "Size of Security Area and Hidden Block should not be zero!!! (Pub1Option = 0, Pub1Blk = 0 MB, "
            "SecOption = 1, SecBlk = 20 MB, Pub2Option = 0, HiddenBlk = 0 MB, LUN0Autorun = 1, AutorunOption = 1)");
}

// The sizes of one-volume Autorun are named with the rows, a Security Area
// to the rest of the disk included; with the Security Area switched off the
// switch is what leaves the disk no volume, and the message says so.
TEST(SecurityArea, MonovolRefusalsNameTheRows) {
  struct Case {
    const char* title;
    char secOption;
    uint16_t secMb, hiddenMb;
    std::string line;
  };
  const std::string tail = "Pub2Option = 0, HiddenBlk = ";
  const Case cases[] = {
      {"Security Area to the rest of the disk, no hidden block", '1', 0xFFFF, 0,
       "Size of Security Area and Hidden Block should not be zero!!! (Pub1Option = 0, Pub1Blk = 0 MB, SecOption = 1, "
       "SecBlk = 65535 (the rest of the disk), " + tail + "0 MB, LUN0Autorun = 1, AutorunOption = 1)"},
      {"Security Area of no size", '1', 0, 4,
       "Size of Security Area and Hidden Block should not be zero!!! (Pub1Option = 0, Pub1Blk = 0 MB, SecOption = 1, "
       "SecBlk = 0 MB, " + tail + "4 MB, LUN0Autorun = 1, AutorunOption = 1)"},
      {"Security Area switched off", '0', 0, 0,
       "LUN0Autorun = 1 makes the disk a Security Area behind its hidden block, and SecOption = 0 leaves it none "
       "(Pub1Option = 0, Pub1Blk = 0 MB, SecOption = 0, SecBlk = 0 MB, " + tail + "0 MB, LUN0Autorun = 1, "
       "AutorunOption = 1)"},
  };
  TempFolder source;
  WriteTree(source.path(), {{"A.TXT", "secret"}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    ProductionRun run;
    SetPlan(SecurityCase{"Monovol", true, c.hiddenMb, 0, c.secMb}, source.path());
    g_param427.SecOption = c.secOption;
    EmulatorFixture emu;
    ASSERT_TRUE(emu.ok()) << emu.error();
    const std::vector<std::string> results = run.Start(emu, RigText({{"QD21", "large64", ""}}));
    ASSERT_GE(results.size(), 2u);
    EXPECT_EQ(results[0], "(not started)");
    EXPECT_EQ(results[1], "Code:0xa2 ");
    for (const DevLnkEmuTraceEntry& e : emu.Trace(0)) EXPECT_FALSE(ProductionRun::ChangesDisk(e)) << ProductionRun::Describe(e);
    ASSERT_FALSE(run.messages.empty());
    EXPECT_EQ(run.messages.back(), "Device Checking Error, Please Check Device Setting!!!\n" + c.line);
  }
}

}  // namespace
}  // namespace trevik::test
