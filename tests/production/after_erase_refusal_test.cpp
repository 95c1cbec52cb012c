// A fresh disk with factory-bad blocks holds less than the pre-check can
// count before its scans: an image or a folder that fits the disk's
// 1000 blocks but not what the scans leave is refused by the step that
// finds it, after the erase, and the run's message names the port, what did
// not fit and the rows. The next Start knows the disk's count from its info
// block and refuses the same source before any command changes the disk.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "params/device_param_record.h"
#include "tests/fat_copy/fat_tools.h"
#include "tests/production/production_rig.h"

namespace trevik::test {
namespace {

constexpr uint64_t kBlockBytes = 256 * 512;  // large64
constexpr uint64_t kDiskBlocks = 1000;
// The factory-bad blocks of the disk, all in its one zone.
constexpr uint64_t kBadBlocks = 40;
const char* const kBadRig = "badBlocks = 100-139";
// The most a zone of 1024 blocks offers with them: less its bad blocks,
// the 2 blocks the controller keeps free and the 2 info blocks.
constexpr uint64_t kMostUsable = 1024 - kBadBlocks - 2 - 2;

void ClearAreas(DeviceParamRecord& p) {
  p.Pub1Option = '1';
  p.SecOption = p.Pub2Option = p.AutorunOption = p.LUN0Autorun = '0';
  p.SecBlk = p.HiddenBlk = 0;
  SetFieldText(p.Pub1Folder, "", '\0');
  SetFieldText(p.ISOFile, "", '\0');
  SetFieldText(p.ISOFolder, "", '\0');
}

struct AfterEraseCase {
  const char* title;
  std::vector<std::string> controllers;
  bool image;          // else a Public Area I folder
  const char* code;    // the step's token
  const char* key;     // the source's row
  const char* area;    // what it did not fit
  std::string rows;    // after the source's text, for a disk without hidden area
};

std::string Escape(const std::string& text) {
  static const std::regex special(R"([.^$|()\[\]{}*+?\\])");
  return std::regex_replace(text, special, R"(\$&)");
}

TEST(AfterEraseRefusal, NamesThePortWhatDidNotFitAndTheRows) {
  TempFolder top;
  // One byte below the Autorun Area's room on 1000 blocks behind Public
  // Area I of 10 MB (80 blocks), and a folder below the disk's 1000 blocks.
  const uint64_t imageBytes = (kDiskBlocks - 80) * kBlockBytes - 1;
  const uint64_t folderBytes = 130'048'000;
  WriteTree(top.path(), {{"image.iso", "i"}, {"pub1/BIG.BIN", "b"}});
  std::filesystem::resize_file(top.path() + "/image.iso", imageBytes);  // sparse
  std::filesystem::resize_file(top.path() + "/pub1/BIG.BIN", folderBytes);
  const std::string image = top.path() + "/image.iso", folder = top.path() + "/pub1";

  const AfterEraseCase cases[] = {
      {"a CD image", {"QD71", "QD06", "QD02", "QD21"}, true, "0xa8", "ISOFile", "the Autorun Area",
       "Pub1Option = 1, Pub1Blk = 10 MB, SecOption = 0, SecBlk = 0 MB, Pub2Option = 0"},
      {"a Public Area I folder", {"Vtq2", "QD02", "QD21", "QD71"}, false, "0xa1", "Pub1Folder",
       "the Public Area I volume",
       "Pub1Option = 1, Pub1Blk = 65535 (the rest of the disk), SecOption = 0, SecBlk = 0 MB, Pub2Option = 0"},
  };
  for (const AfterEraseCase& c : cases) {
    SCOPED_TRACE(c.title);
    ProductionRun run;
    for (DeviceParamRecord* p : {&g_param426, &g_param421, &g_param427, &g_paramJQMUFD}) {
      ClearAreas(*p);
      if (c.image) {
        p->Pub1Blk = 10;
        p->AutorunOption = '1';
        p->CDFSOnly = '1';
        SetFieldText(p->ISOFile, image, '\0');
      } else {
        p->Pub1Blk = 0xFFFF;
        SetFieldText(p->Pub1Folder, folder, '\0');
      }
    }
    std::vector<RigPort> ports;
    for (const std::string& controller : c.controllers) ports.push_back({controller, "large64", kBadRig});
    TempFolder backing;
    EmulatorFixture emu;
    ASSERT_TRUE(emu.ok()) << emu.error();
    const std::string rig = "[rig]\nbacking = " + backing.path() + "\n" + RigText(ports);
    std::vector<std::string> results = run.Start(emu, rig);
    ASSERT_GE(results.size(), c.controllers.size());
    ASSERT_NE(results[0], "(not started)") << (run.messages.empty() ? "" : run.messages.back());
    ASSERT_FALSE(run.messages.empty());
    const std::string& message = run.messages.back();
    EXPECT_EQ(message.rfind("Device Setting Error, these disks cannot hold what the settings give them !!!\n", 0), 0u)
        << message;
    const std::string source = c.image ? image : folder;
    const uint64_t bytes = c.image ? imageBytes : folderBytes;
    for (size_t i = 0; i < c.controllers.size(); ++i) {
      const std::string& controller = c.controllers[i];
      SCOPED_TRACE(controller);
      EXPECT_NE(results[i].find(std::string(c.code) + " "), std::string::npos) << results[i];
      // The family's own rows: a hidden area, the Autorun Area.
      std::string rows = c.rows;
      if (controller == "QD21" || controller == "QD06") rows += ", HiddenBlk = 0 MB";
      if (c.image) rows += controller.rfind("QD0", 0) == 0 ? ", AutorunOption = 1, CDFSOnly = 1" : ", AutorunOption = 1";
      char port[32];
      std::snprintf(port, sizeof port, "[ Port%3zu ]", i + 1);
      const std::regex line("(^|\n)" + Escape(std::string(port) + " " + results[i] + ": " + source + " (" + c.key +
                                              "): " + std::to_string(bytes) + " bytes, more than the ") +
                            "([0-9]+)" + Escape(std::string(" bytes ") + c.area + " holds (" + rows + ")") + "(\n|$)");
      std::smatch found;
      ASSERT_TRUE(std::regex_search(message, found, line)) << message;
      const uint64_t room = std::stoull(found[2]);
      EXPECT_LT(room, bytes);
      // No more than the flash holds behind what comes first.
      EXPECT_LE(room, (kMostUsable - (c.image ? 80 : 0)) * kBlockBytes);
    }

    // The next Start reads the count the scans left from the info block:
    // the same source is refused before any command changes a disk.
    results = run.Start(emu, rig);
    ASSERT_GT(results.size(), c.controllers.size());
    EXPECT_EQ(results[0], "(not started)");
    for (size_t i = 0; i < c.controllers.size(); ++i) {
      SCOPED_TRACE(c.controllers[i]);
      EXPECT_EQ(results[i + 1], "Code:0xa4 ");
      for (const DevLnkEmuTraceEntry& e : emu.Trace(static_cast<int>(i)))
        EXPECT_FALSE(ProductionRun::ChangesDisk(e)) << ProductionRun::Describe(e);
    }
    ASSERT_FALSE(run.messages.empty());
    EXPECT_NE(run.messages.back().find(source + " (" + c.key + "): " + std::to_string(bytes) + " bytes, more than"),
              std::string::npos)
        << run.messages.back();
  }
}

}  // namespace
}  // namespace trevik::test
