// Whole production flows on emulated disks carry the configured identity to
// the disk.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/dispatch/dispatcher.h"
#include "params/precheck/start_precheck.h"
#include "tests/engine/engine_disk.h"
#include "tests/info_steps/test_identity.h"

namespace trevik {
namespace {

class StartFlowIdentityTest : public ::testing::TestWithParam<const char*> {};

TEST_P(StartFlowIdentityTest, DiskAnswersWithTheNewIdentity) {
  // Small zones keep the flows short; the QD426 scan offers about 1000
  // blocks a zone whatever its size, so its disk keeps zones that hold them.
  const bool qd426 = std::string(GetParam()).rfind("Vtq", 0) == 0;
  test::EngineDisk disk(
      test::OneDiskRig(GetParam(), "large64", qd426 ? "" : "blocksPerZone = 64\nlogicalBlocksPerZone = 60\n"));
  ASSERT_TRUE(disk.emu.ok()) << disk.emu.error();
  DeviceParamRecord& p = *ParamRecordForChip(disk.record.chipCode);
  test::SetTestIdentity(p);
  std::memcpy(p.VolumeID, "PRODUCTION ", 11);
  g_param427.FingerPrintEnable = '1';
  p.Pub1Option = '1';
  p.Pub1Blk = 0xFFFF;
  p.FileSystem = '0';
  std::memcpy(disk.record.serialNumber, "00000000000777", 14);
  ASSERT_EQ(PreCheckDevice(disk.record), 1) << std::hex << disk.record.Errors();

  RunStartFlow(disk.record);
  EXPECT_EQ(disk.record.Errors() & ~DEVERR_RESERVE_EXCEEDED, 0u) << std::hex << disk.record.Errors();
  EXPECT_EQ(disk.record.GetRunState(), RUN_DONE);

  DeviceRecord fresh;
  fresh.Clear(0);
  IdentifyDevice(&fresh);
  EXPECT_EQ(fresh.vid, 0x1F2A);
  EXPECT_EQ(fresh.pid, 0xBEEF);
  EXPECT_EQ(std::string(fresh.productId, 16), "Production Disk ");
  EXPECT_EQ(std::string(fresh.serialNumber, 14), "00000000000777");
}

INSTANTIATE_TEST_SUITE_P(Families, StartFlowIdentityTest, ::testing::Values("Vtq1", "QD02", "QD21", "QD71"));

}  // namespace
}  // namespace trevik
