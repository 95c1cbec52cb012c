// The label a whole Start gives the first volume of each family's disk: the
// boot sector and the root directory's label entry carry the VolumeID of the
// family record the format step reads ("NO NAME" and no entry when it is
// blank), and fsck.fat finds the volume clean, read back from the emulated
// sectors.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "params/device_param_record.h"
#include "tests/fat_format/image_tools.h"
#include "tests/production/production_rig.h"

namespace trevik::test {
namespace {

struct LabelPort {
  const char* controller;
  DeviceParamRecord* record;  // the record the disk's format step reads
};

// QD00 (chip code 0x10) runs the QD426 flow but formats with the QD421 record.
const std::vector<LabelPort> kPorts = {
    {"Vtq2", &g_param426}, {"QD00", &g_param421}, {"QD01", &g_param421},
    {"QD21", &g_param427}, {"QD70", &g_paramJQMUFD},
};

struct LabelCase {
  const char* name;
  char fileSystem;     // '0' FAT16, '1' FAT32
  bool blankVolumeId;  // eleven blanks instead of a label per family
};

void PrintTo(const LabelCase& c, std::ostream* out) { *out << c.name; }

class VolumeLabel : public ::testing::TestWithParam<LabelCase> {};

// A label of its own per family record, so a label from the wrong record shows.
std::string LabelFor(const DeviceParamRecord* record) {
  if (record == &g_param426) return "LABEL426";
  if (record == &g_param421) return "LABEL421";
  if (record == &g_param427) return "LABEL427";
  return "LABELJQM";
}

TEST_P(VolumeLabel, BootSectorAndRootAgreeAndFsckFindsNothing) {
  const LabelCase& c = GetParam();
  ProductionRun run;
  for (DeviceParamRecord* p : {&g_param426, &g_param421, &g_param427, &g_paramJQMUFD}) {
    p->FileSystem = c.fileSystem;
    std::memset(p->VolumeID, ' ', sizeof p->VolumeID);
    if (!c.blankVolumeId) {
      const std::string label = LabelFor(p);
      std::memcpy(p->VolumeID, label.data(), label.size());
    }
  }
  TempFolder backing;
  EmulatorFixture emu;
  ASSERT_TRUE(emu.ok()) << emu.error();
  std::vector<RigPort> rig;
  for (const LabelPort& port : kPorts) rig.push_back({port.controller, "large64", ""});
  const std::vector<std::string> results = run.Start(emu, "[rig]\nbacking = " + backing.path() + "\n" + RigText(rig));
  ASSERT_GE(results.size(), kPorts.size()) << (results.empty() ? "" : results[0]);
  ASSERT_TRUE(emu.Flush());

  const size_t labelOffset = c.fileSystem == '1' ? 71 : 43;
  for (size_t i = 0; i < kPorts.size(); ++i) {
    const int port = static_cast<int>(i);
    SCOPED_TRACE(kPorts[i].controller);
    EXPECT_EQ(results[i], "OK") << "failed commands:" << ProductionRun::FailedCommands(emu, port);
    std::string expected = c.blankVolumeId ? "NO NAME" : LabelFor(kPorts[i].record);
    expected.resize(11, ' ');

    const PartitionInfo table = ReadPartitionTable(emu.ImagePath(port));
    ASSERT_EQ(table.count, 1) << table.verified.output;
    const std::vector<uint8_t> boot = emu.ReadSectors(port, static_cast<uint32_t>(table.start), 1);
    ASSERT_EQ(boot.size(), 512u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(boot.data()) + labelOffset, 11), expected);

    const ToolRun listing = ListRoot(emu.ImagePath(port), table.start);
    const std::string shown = c.blankVolumeId ? "has no label" : "Volume in drive : is " + LabelFor(kPorts[i].record);
    EXPECT_NE(listing.output.find(shown), std::string::npos) << listing.output;

    const std::string volume = backing.File("volume" + std::to_string(port));
    ExportSectors(emu.ImagePath(port), table.start, table.size, volume);
    EXPECT_EQ(FsckProblems(volume), "");
  }
  // The disks leave the backing folder before the folder goes.
  emu.LoadRig("[port 0]\ncontroller = QD02\nplugged = 0\n");
}

INSTANTIATE_TEST_SUITE_P(Families, VolumeLabel,
                         ::testing::Values(LabelCase{"Fat16Named", '0', false}, LabelCase{"Fat16Blank", '0', true},
                                           LabelCase{"Fat32Named", '1', false}, LabelCase{"Fat32Blank", '1', true}),
                         [](const ::testing::TestParamInfo<LabelCase>& info) { return std::string(info.param.name); });

// A VolumeID the standard tools would not take as a FAT volume label (bytes
// of another code page, characters a short name cannot hold, a blank in
// front) is refused by Start on every family before a command changes a
// disk, naming VolumeID and the character; labels they take, lower case and
// punctuation included, are produced and read back clean.
TEST(VolumeLabel, WhatNoFatLabelCanHoldIsRefusedAndTheRestReadsBackClean) {
  struct Case {
    const char* label;
    std::string line;  // empty: produced
  };
  const std::string takes = ", which takes only ASCII letters, digits, blanks and ! # $ % & ' ( ) - @ ^ _ ` { } ~";
  const Case cases[] = {
      {"Caf\xe9 \xc4ND",
       "VolumeID = \"Caf\\xE9 \\xC4ND\": the character 0xE9 at position 4 cannot stand in a FAT volume label" + takes},
      {"DISK*1", "VolumeID = \"DISK*1\": the character '*' (0x2A) at position 5 cannot stand in a FAT volume label" +
                     takes},
      {"MY.DISK", "VolumeID = \"MY.DISK\": the character '.' (0x2E) at position 3 cannot stand in a FAT volume label" +
                      takes},
      {"A\tB", "VolumeID = \"A\\x09B\": the character 0x09 at position 2 cannot stand in a FAT volume label" + takes},
      {" DISK", "VolumeID = \" DISK\": a FAT volume label cannot begin with a blank"},
      {"usb disk", ""},
      {"A-B_C!#$%&'", ""},
      {"(X){Y}~@^`", ""},
  };
  for (const char fileSystem : {'0', '1'}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.label) + (fileSystem == '1' ? " FAT32" : " FAT16"));
      ProductionRun run;
      for (DeviceParamRecord* p : {&g_param426, &g_param421, &g_param427, &g_paramJQMUFD}) {
        p->FileSystem = fileSystem;
        std::memset(p->VolumeID, ' ', sizeof p->VolumeID);
        std::memcpy(p->VolumeID, c.label, std::strlen(c.label));
      }
      TempFolder backing;
      EmulatorFixture emu;
      ASSERT_TRUE(emu.ok()) << emu.error();
      std::vector<RigPort> rig;
      for (const LabelPort& port : kPorts) rig.push_back({port.controller, "large64", ""});
      const std::vector<std::string> results =
          run.Start(emu, "[rig]\nbacking = " + backing.path() + "\n" + RigText(rig));
      if (!c.line.empty()) {
        ASSERT_GT(results.size(), kPorts.size());
        EXPECT_EQ(results[0], "(not started)");
        ASSERT_FALSE(run.messages.empty());
        EXPECT_EQ(run.messages.back(), "Device Checking Error, Please Check Device Setting!!!\n" + c.line);
        for (size_t i = 0; i < kPorts.size(); ++i) {
          SCOPED_TRACE(kPorts[i].controller);
          EXPECT_EQ(results[i + 1], "Code:0xa2 ");
          for (const DevLnkEmuTraceEntry& e : emu.Trace(static_cast<int>(i)))
            EXPECT_FALSE(ProductionRun::ChangesDisk(e)) << ProductionRun::Describe(e);
        }
        continue;
      }
      ASSERT_GE(results.size(), kPorts.size());
      ASSERT_NE(results[0], "(not started)") << (run.messages.empty() ? "" : run.messages.back());
      ASSERT_TRUE(emu.Flush());
      for (size_t i = 0; i < kPorts.size(); ++i) {
        const int port = static_cast<int>(i);
        SCOPED_TRACE(kPorts[i].controller);
        EXPECT_EQ(results[i], "OK") << ProductionRun::FailedCommands(emu, port);
        const PartitionInfo table = ReadPartitionTable(emu.ImagePath(port));
        ASSERT_EQ(table.count, 1) << table.verified.output;
        const ToolRun listing = ListRoot(emu.ImagePath(port), table.start);
        EXPECT_NE(listing.output.find("Volume in drive : is " + std::string(c.label)), std::string::npos)
            << listing.output;
        const std::string volume = backing.File("volume" + std::to_string(port));
        ExportSectors(emu.ImagePath(port), table.start, table.size, volume);
        EXPECT_EQ(FsckProblems(volume), "");
      }
      emu.LoadRig("[port 0]\ncontroller = QD02\nplugged = 0\n");
    }
  }
}

}  // namespace
}  // namespace trevik::test
