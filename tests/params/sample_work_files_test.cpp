/*
 * Checks the parameter files shipped for the work folder. They must load through LoadEepSettings
 * without any message, each family must take its file rather than its defaults, and formatting a
 * loaded record must give back the file byte for byte. The loaded settings must also pass the
 * pre-check on one disk of each family.
 */
#include <gtest/gtest.h>

#include <memory>

#include "params/eep/eep_file.h"
#include "params/eep/param_families.h"
#include "params/precheck/start_precheck.h"
#include "params/startup/load_eep_settings.h"
#include "shared/platform/program_folder.h"
#include "tests/params/param_test_files.h"
#include "tests/support/test_support.h"

namespace trevik {
namespace {

// The parameter files shipped for the run script's work folder.
const std::string kWorkFolder = TREVIK_TEST_SOURCE_DIR "/../res/work";

TEST(SampleWorkFiles, LoadCleanlyAndRoundTrip) {
  test::CapturedOutput out;
  OverrideProgramFolder(kWorkFolder);
  // The loader reads from the overridden program folder; clearing the override straight after
  // keeps later tests unaffected.
  LoadEepSettings({});
  OverrideProgramFolder("");
  EXPECT_TRUE(out.messages.empty());
  for (const ParamFamily& f : ParamFamilies()) {
    SCOPED_TRACE(std::string(f.header));
    EXPECT_FALSE(f.useDefaults);
    EXPECT_EQ(f.path, f.defaultName);
    // Drops the first two characters of the family's path before joining it to the work folder.
    std::string file = kWorkFolder + "/" + f.path.substr(2);
    EXPECT_EQ(FormatEepText(f.record, f.fileCode), test::ReadWholeFile(file));
  }
}

TEST(SampleWorkFiles, PassThePreCheckOnTheDefaultRigDisks) {
  test::CapturedOutput out;
  OverrideProgramFolder(kWorkFolder);
  LoadEepSettings({});
  OverrideProgramFolder("");
  // One disk of every family as the default rig describes them (125 MB and
  // 250 MB, large and small pages).
  struct Disk {
    uint8_t chipCode;
    uint16_t stride;
    uint8_t zones, chips;
  } disks[] = {{0x81, 32, 8, 1}, {0x82, 256, 1, 1}, {0x11, 256, 1, 2}, {0x21, 256, 1, 1}, {0x73, 256, 1, 1}};
  for (const Disk& d : disks) {
    auto disk = std::make_unique<DeviceRecord>();
    disk->chipCode = d.chipCode;
    disk->blockStride = d.stride;
    disk->zonesPerChip = d.zones;
    disk->chipCount = d.chips;
    disk->logicalBlocksPerZone = 1000;
    disk->usableBlocksPerZone = 1000;
    // Called without a parameter record after the samples were loaded, each disk must pass and end
    // with bound1 at 0xFFFF and bound2 at 0.
    EXPECT_EQ(PreCheckDevice(*disk), 1) << std::hex << int(d.chipCode);
    EXPECT_EQ(disk->partitionBound1, 0xFFFF);
    EXPECT_EQ(disk->partitionBound2, 0);
  }
}

}  // namespace
}  // namespace trevik
