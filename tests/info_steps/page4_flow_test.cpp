// What a whole Start leaves in the page-4 pages of a QD427 disk, read back
// from the emulated flash.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "devlink/info_block/info_placement.h"
#include "devlink/info_block/usb_info_block.h"
#include "devlink/info_block/usb_page4_info.h"
#include "engine/dispatch/dispatcher.h"
#include "params/eep/eep_file.h"
#include "params/precheck/start_precheck.h"
#include "tests/engine/engine_disk.h"

namespace trevik {
namespace {

struct Page4Geometry {
  const char* name;
  const char* controller;
  const char* preset;
};
// A failing case names itself in the log by its name.
void PrintTo(const Page4Geometry& c, std::ostream* out) { *out << c.name; }

class Page4AfterStartTest : public ::testing::TestWithParam<Page4Geometry> {};

// The length byte and the characters of one string of the page.
std::string StringAt(const std::vector<uint8_t>& page, size_t at) {
  const size_t length = page[at];
  if (length == 0 || length > 32) return "(length " + std::to_string(length) + ")";
  return std::string(reinterpret_cast<const char*>(page.data() + at + 1), length - 1);
}

TEST_P(Page4AfterStartTest, EveryCopyCarriesTheConfiguredStrings) {
  const Page4Geometry& g = GetParam();
  test::EngineDisk disk(test::OneDiskRig(g.controller, g.preset, "blocksPerZone = 64\nlogicalBlocksPerZone = 60\n"));
  ASSERT_TRUE(disk.emu.ok()) << disk.emu.error();
  DeviceParamRecord& p = g_param427;
  test::WholeDiskPublicArea(p);
  // The rows of a parameter file: a full 31 characters, an empty text (the
  // default string) and a short one.
  const std::string manufacturer = "Trevik Production Line Factory7";
  ASSERT_EQ(manufacturer.size(), 31u);
  ASSERT_EQ(ParseEepText("HubEnable:1\r\niManufacturer:" + manufacturer +
                             "\r\nStorageiProduct:\r\nHubiProduct:Hub 4\r\nHubPID:12AB\r\n",
                         p),
            5);
  ASSERT_EQ(PreCheckDevice(disk.record), 1) << std::hex << disk.record.Errors();

  RunStartFlow(disk.record);
  ASSERT_EQ(disk.record.Errors() & ~DEVERR_RESERVE_EXCEEDED, 0u) << std::hex << disk.record.Errors();

  for (int copy = 0; copy < kInfoCopies; ++copy) {
    const std::vector<uint8_t> page = disk.emu.ReadPageData(0, Page4CopyPage(disk.record, copy));
    ASSERT_GE(page.size(), kPage4VerifiedBytes) << copy;
    EXPECT_EQ(StringAt(page, 0), manufacturer) << copy;
    EXPECT_EQ(StringAt(page, 32), "USB Mass Storage Device") << copy;
    EXPECT_EQ(StringAt(page, 64), "Hub 4") << copy;
    // Nothing but zeros after each string in its 32 bytes.
    for (size_t at : {size_t{0}, size_t{32}, size_t{64}})
      for (size_t i = at + 1 + page[at] - 1; i < at + 32; ++i) EXPECT_EQ(page[i], 0) << copy << " byte " << i;
    EXPECT_EQ(page[128], 0xAB) << copy;
    EXPECT_EQ(page[129], 0x12) << copy;
  }
}

INSTANTIATE_TEST_SUITE_P(Geometries, Page4AfterStartTest,
                         ::testing::Values(Page4Geometry{"Large64", "QD21", "large64"},
                                           Page4Geometry{"LastPage", "QD22", "lastpage"},
                                           Page4Geometry{"Large4k", "QD23", "large4k"},
                                           Page4Geometry{"HalfBlock", "QD24", "halfblock"},
                                           Page4Geometry{"Small32", "QD25", "small32"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Page 4 of copy 0 never reads back as written: with DGSupprt '1' the disk
// passes on its other copy, and copy 0 still holds a valid info block.
TEST(Page4MismatchStartTest, TheFailedCopyKeepsItsInfoBlock) {
  test::EngineDisk disk(test::OneDiskRig("QD21", "large64",
                                         "blocksPerZone = 64\nlogicalBlocksPerZone = 60\n"
                                         "fault = bitFlip page=4 byte=200 after=1\n"));
  ASSERT_TRUE(disk.emu.ok()) << disk.emu.error();
  DeviceParamRecord& p = g_param427;
  test::WholeDiskPublicArea(p);
  p.DGSupprt = '1';
  SetFieldText(p.HubiProduct, "Hub 4", '\0');
  ASSERT_EQ(PreCheckDevice(disk.record), 1) << std::hex << disk.record.Errors();

  RunStartFlow(disk.record);
  EXPECT_EQ(disk.record.Errors() & ~DEVERR_RESERVE_EXCEEDED, 0u) << std::hex << disk.record.Errors();
  for (int copy = 0; copy < kInfoCopies; ++copy) {
    const std::vector<uint8_t> info = disk.emu.ReadPageData(0, InfoCopyPage(disk.record, copy));
    ASSERT_FALSE(info.empty());
    const InfoBlockCheck check = CheckInfoBlock(info.data());
    EXPECT_TRUE(check.WellFormed() && check.sumMatches) << copy;
  }
  const std::vector<uint8_t> failed = disk.emu.ReadPageData(0, Page4CopyPage(disk.record, 0));
  EXPECT_TRUE(std::all_of(failed.begin(), failed.end(), [](uint8_t b) { return b == 0xFF; }));
  EXPECT_EQ(StringAt(disk.emu.ReadPageData(0, Page4CopyPage(disk.record, 1)), 64), "Hub 4");
}

}  // namespace
}  // namespace trevik
