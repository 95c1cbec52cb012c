// Sources that fit their area's size but not the volume the Format step
// makes for it: Start refuses them, naming the folder and the limit, before
// any disk is touched (the copy would otherwise end 0xa8 on an erased disk).
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "params/device_param_record.h"
#include "tests/production/production_rig.h"

namespace trevik::test {
namespace {

void MakeFiles(const std::string& folder, int count, const char* format, uint64_t bytes = 0) {
  std::filesystem::create_directories(folder);
  for (int i = 0; i < count; ++i) {
    char name[64];
    std::snprintf(name, sizeof name, format, i);
    std::ofstream file(folder + "/" + name, std::ios::binary);
    if (bytes) {
      file.seekp(static_cast<std::streamoff>(bytes - 1));
      file.put('x');
    }
  }
}

struct RoomCase {
  const char* name;
  std::string controller, preset;
  std::function<void(const std::string& source)> make;  // fills the source folder
  std::function<void(const std::string& source)> set;   // the family's areas
  std::string folderNamed;                              // below the source folder
  std::string limit;                                    // the text of the limit
};

void Pub1Whole(DeviceParamRecord& p, char fileSystem, const std::string& source) {
  p.FileSystem = fileSystem;
  p.Pub1Option = '1';
  p.SecOption = p.Pub2Option = p.AutorunOption = '0';
  p.Pub1Blk = 0xFFFF;
  SetFieldText(p.Pub1Folder, source, '\0');
}

TEST(SourceRoom, SourcesTheVolumeCannotHoldAreRefusedBeforeAnyDiskIsTouched) {
  const RoomCase cases[] = {
      {"a FAT16 root of more than 512 entries", "Vtq2", "large64",
       [](const std::string& s) { MakeFiles(s, 520, "F%04d.TXT"); },
       [](const std::string& s) { Pub1Whole(g_param426, '0', s); }, "", "more than the 512 directory entries"},
      {"a FAT32 folder of more than 65,536 slots", "Vtq2", "large64",
       [](const std::string& s) { MakeFiles(s + "/many", 23000, "long file name %05d.txt"); },
       [](const std::string& s) { Pub1Whole(g_param426, '1', s); }, "/many", "more than the 65536 directory entries"},
      {"a full Security Area behind a FAT rounded to the flash unit", "QD21", "lastpage",
       // 20 MB less a little: within the area, beyond the volume's clusters.
       [](const std::string& s) { MakeFiles(s, 19, "F%02d.BIN", 1 << 20); MakeFiles(s, 1, "G%02d.BIN", 800 << 10); },
       [](const std::string& s) {
         DeviceParamRecord& p = g_param427;
         p.LUN0Autorun = '0';
         p.Pub1Option = p.Pub2Option = p.SecOption = '1';
         p.AutorunOption = '0';
         p.Pub1Blk = 10;
         p.HiddenBlk = 4;
         p.SecBlk = 20;
         SetFieldText(p.SecFolder, s, '\0');
         SetFieldText(p.Password, "1234", '\0');
       },
       "", "clusters of 512 bytes, the Security Area volume has"},
  };
  for (const RoomCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder source;
    c.make(source.path());
    ProductionRun run;
    c.set(source.path());
    EmulatorFixture emu;
    ASSERT_TRUE(emu.ok()) << emu.error();
    const std::vector<std::string> results = run.Start(emu, RigText({{c.controller, c.preset, ""}}));
    ASSERT_GE(results.size(), 2u);
    EXPECT_EQ(results[0], "(not started)");
    EXPECT_EQ(results[1], "Code:0xa4 ");
    for (const DevLnkEmuTraceEntry& e : emu.Trace(0)) {
      const bool changes = e.opcode == 0x2A || e.opcode == 0xFA || e.opcode == 0xFE ||
                           (e.opcode == 0xFD && e.sub == 0x0F);  // sector writes, page writes, erases
      EXPECT_FALSE(changes) << ProductionRun::Describe(e);
    }
    ASSERT_FALSE(run.messages.empty());
    const std::string& shown = run.messages.back();
    EXPECT_EQ(shown.rfind("Device Checking Error, Please Check Device Setting!!!\n" + source.path() + c.folderNamed + ": ",
                          0),
              0u)
        << shown;
    EXPECT_NE(shown.find(c.limit), std::string::npos) << shown;
  }
}

}  // namespace
}  // namespace trevik::test
