// The eject on the emulated rig: only the disks of the asked hardware id and
// of the bulk-only driver leave their ports.
#include <gtest/gtest.h>

#include <fstream>

#include "devlink/eject/bulk_eject.h"
#include "shared/platform/program_folder.h"
#include "tests/support/emulator_fixture.h"
#include "tests/support/test_support.h"

namespace trevik {
namespace {

// Ports 0 and 1: VID 0B3E PID 0530 (one of them bound to the bulk driver);
// 2: another id on the bulk driver; 3 and 4: one more id bound to the bulk
// driver twice; 5: an ordinary disk.
constexpr const char* kRig = R"([port 0]
controller = QD21
vid = 0x0B3E
pid = 0x0530
[port 1]
controller = QD21
vid = 0x0B3E
pid = 0x0530
description = MORLAN
[port 2]
controller = QD21
vid = 0x1111
pid = 0x2222
description = Morlan
[port 3]
controller = QD21
vid = 0x3333
pid = 0x4444
description = MORLAN
[port 4]
controller = QD21
vid = 0x3333
pid = 0x4444
description = MORLAN
[port 5]
controller = QD21
vid = 0x5555
pid = 0x6666
)";

class BulkEject : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(emu_.ok()) << emu_.error();
    OverrideProgramFolder(folder_.path());
  }
  void TearDown() override { OverrideProgramFolder(""); }

  void WriteMorlanInf(const std::string& text) { std::ofstream(folder_.File("Morlan.inf"), std::ios::binary) << text; }
  std::vector<int> PluggedPorts() const {
    std::vector<int> ports;
    for (int port = 0; port < 6; ++port)
      if (emu_.Info(port).plugged) ports.push_back(port);
    return ports;
  }

  test::EmulatorFixture emu_{kRig};
  test::TempFolder folder_;
};

TEST_F(BulkEject, WithoutMorlanInfOnlyTheGivenIdLeavesAndTheResultIsZero) {
  EXPECT_EQ(EjectBulkDevices("USB\\Vid_0b3e&Pid_0530"), 0);  // case differs from the system's id
  EXPECT_EQ(PluggedPorts(), (std::vector<int>{2, 3, 4, 5}));
}

TEST_F(BulkEject, ListedIdsLeaveAndAMissingKeyMatchesNothing) {
  WriteMorlanInf("[DeviceSession]\r\nDeviceCount=2\r\n1=usb\\vid_5555&pid_6666\r\n");
  EXPECT_EQ(EjectBulkDevices("USB\\Vid_0b3e&Pid_0530"), 0);
  EXPECT_EQ(PluggedPorts(), (std::vector<int>{2, 3, 4}));
}

TEST_F(BulkEject, NonChkInLowerCaseFindsTheDisksDescribedMorlan) {
  WriteMorlanInf("[DeviceSession]\ndevicecount=nonchk\n");
  EXPECT_EQ(EjectBulkDevices("USB\\Vid_5555&Pid_6666"), 0);
  // Port 0 goes with port 1, its id being the same.
  EXPECT_EQ(PluggedPorts(), std::vector<int>{});
}

TEST_F(BulkEject, TheSearchHoldsEachIdOnce) {
  std::vector<SystemDevice> devices = *SystemDeviceManager().PresentDevices();
  ASSERT_EQ(devices.size(), 6u);
  EXPECT_EQ(devices[1].hardwareIds, std::vector<std::string>{"USB\\VID_0B3E&PID_0530"});
  EXPECT_EQ(devices[1].description, "MORLAN");
  EXPECT_EQ(BulkDriverHardwareIds(devices),
            (std::vector<std::string>{"USB\\VID_0B3E&PID_0530", "USB\\VID_1111&PID_2222", "USB\\VID_3333&PID_4444"}));
}

TEST_F(BulkEject, AnEjectedDiskComesBackWhenPluggedAgain) {
  const int before = emu_.notifications();
  EXPECT_EQ(EjectDeviceByHardwareId(SystemDeviceManager(), "USB\\VID_5555&PID_6666"), 0);
  EXPECT_FALSE(emu_.Info(5).plugged);
  EXPECT_EQ(emu_.notifications(), before + 1);
  EXPECT_EQ(EjectDeviceByHardwareId(SystemDeviceManager(), "USB\\VID_5555&PID_6666"), 0);  // nothing left to eject
  ASSERT_TRUE(emu_.Plug(5, true));
  EXPECT_TRUE(emu_.Info(5).plugged);
}

}  // namespace
}  // namespace trevik
