// Ports, device paths, hot-plug notifications and rig-file errors.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>

#include "devlink/devlnk_api.h"
#include "tests/emulator/emulator_test_util.h"
#include "tests/support/emulator_fixture.h"
#include "tests/support/test_support.h"

namespace trevik::test {
namespace {

// Ports 0 and 3 are described and every other port is left empty, so tests built on this rig can
// ask about ports that hold no disk. Port 3 is the last section, so text appended after this
// string lands in port 3.
constexpr const char* kTwoPorts = R"(
[port 0]
controller = QD21
preset = large64

[port 3]
controller = Vtq1
preset = small32
highSpeed = 0
)";

// The fixture is built with no rig text. Each of the 16 ports must hold a plugged disk of 120 to
// 256 MiB, and each of the four families must appear on at least one port.
TEST(EmulatorRig, DefaultRigHasSixteenDisksOfAllFamilies) {
  EmulatorFixture emu;
  ASSERT_TRUE(emu.ok()) << emu.error();
  EXPECT_EQ(g_devLnk.Enum(), 16);
  EXPECT_EQ(emu.control().portCount(), 16);
  bool families[4] = {};
  for (int port = 0; port < 16; ++port) {
    DevLnkEmuDiskInfo info = emu.Info(port);
    ASSERT_TRUE(info.plugged) << port;
    // Capacity counts 512-byte sectors, so it is multiplied into bytes here for the MiB bounds.
    uint64_t bytes = uint64_t{info.capacity} * 512;
    EXPECT_GE(bytes, 120ull << 20) << port;
    EXPECT_LE(bytes, 256ull << 20) << port;
    // Each family sets its own flag whatever port it is on. Other families fall to default and
    // count for none.
    switch (RecordFamilyOf(info.chipCode)) {
      case FAMILY_426: families[0] = true; break;
      case FAMILY_421: families[1] = true; break;
      case FAMILY_427: families[2] = true; break;
      case FAMILY_JQMUFD: families[3] = true; break;
      default: break;
    }
  }
  for (bool seen : families) EXPECT_TRUE(seen);
}

TEST(EmulatorRig, SampleRigsParse) {
  EmulatorFixture emu(kTwoPorts);
  ASSERT_TRUE(emu.ok()) << emu.error();
  // The sample rigs are taken from the source tree, not from the build folder.
  std::string folder = std::string(TREVIK_TEST_SOURCE_DIR) + "/../res/rigs";
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().extension() != ".ini") continue;
    ++files;
    // Read line by line, without a backing folder (no files made here).
    std::ifstream in(entry.path());
    std::string text, line;
    while (std::getline(in, line))
      if (line.rfind("backing", 0) != 0) text += line + "\n";
    // Each sample is loaded over the previous one in the same fixture, so each must also replace a
    // loaded rig cleanly.
    EXPECT_TRUE(emu.LoadRig(text)) << entry.path() << ": " << emu.error();
    EXPECT_GT(g_devLnk.Enum(), 0) << entry.path();
  }
  // At least four samples must be found, so a moved or empty folder fails instead of passing with
  // no loop runs.
  EXPECT_GE(files, 4);
  std::ifstream in(folder + "/default.ini");
  // The built-in rig text must match default.ini byte for byte.
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), {}), emu.control().defaultRigText());
}

// The device path of a port, "" when it holds no disk.
std::string PathOf(uint8_t port) {
  // GetPortStatuses gives null for a port without a disk. It is turned into "" here so it can be
  // compared and streamed.
  const char* path = g_devLnk.GetPortStatuses(port);
  return path ? path : "";
}

TEST(EmulatorRig, PortsAnswerPathsAndSpeed) {
  EmulatorFixture emu(kTwoPorts);
  ASSERT_TRUE(emu.ok()) << emu.error();
  EXPECT_EQ(g_devLnk.Enum(), 2);
  // "/dev/devlnk/portNN-plugK": the port's own number and its plug count.
  const std::regex plugged0("/dev/devlnk/port00-plug[1-9][0-9]*");
  const std::regex plugged3("/dev/devlnk/port03-plug[1-9][0-9]*");
  EXPECT_TRUE(std::regex_match(PathOf(0), plugged0)) << PathOf(0);
  EXPECT_TRUE(std::regex_match(PathOf(3), plugged3)) << PathOf(3);
  // The same path until the disk itself is plugged again: asking for the
  // disks, commands to it and another port's replug leave it as it was.
  const std::string first = PathOf(0);
  EXPECT_NE(first, PathOf(3));
  EXPECT_EQ(g_devLnk.Enum(), 2);
  // Enum, Refresh, TEST UNIT READY and INQUIRY all come between the path reads, and none of them
  // may change port 0's path.
  g_devLnk.Refresh();
  PortCommands port(0);
  EXPECT_TRUE(port.Send({0x00, 0, 0, 0, 0, 0}));
  bool answered = false;
  port.Read({0x12, 0, 0, 0, 80, 0}, 80, &answered);
  EXPECT_TRUE(answered);
  // Only port 3 is replugged; port 0 must keep its path through it.
  ASSERT_TRUE(emu.Plug(3, false));
  ASSERT_TRUE(emu.Plug(3, true));
  EXPECT_EQ(PathOf(0), first);
  // Port 1 is described by no section and port 200 is beyond the ports, so both give null. An
  // empty port also reports no high speed.
  EXPECT_EQ(g_devLnk.GetPortStatuses(1), nullptr);
  EXPECT_EQ(g_devLnk.GetPortStatuses(200), nullptr);
  EXPECT_EQ(g_devLnk.IsHighSpeed(0), 1);
  EXPECT_EQ(g_devLnk.IsHighSpeed(3), 0);
  EXPECT_EQ(g_devLnk.IsHighSpeed(1), 0);
}

TEST(EmulatorRig, ReplugGivesNewPathAndNotifiesTwice) {
  EmulatorFixture emu(kTwoPorts);
  ASSERT_TRUE(emu.ok()) << emu.error();
  std::string first = g_devLnk.GetPortStatuses(0);
  std::vector<std::string> seenPaths;
  // Each notification records port 0's path as it stands when the notification arrives, with ""
  // for no disk.
  emu.onChange = [&] {
    const char* path = g_devLnk.GetPortStatuses(0);
    seenPaths.push_back(path ? path : "");
  };
  ASSERT_TRUE(emu.Plug(0, false));
  // The unplug clears the path and gives one notification; the plug then adds two, bringing the
  // count to 3.
  EXPECT_EQ(g_devLnk.GetPortStatuses(0), nullptr);
  EXPECT_EQ(emu.notifications(), 1);
  ASSERT_TRUE(emu.Plug(0, true));
  EXPECT_EQ(emu.notifications(), 3);
  std::string second = g_devLnk.GetPortStatuses(0);
  EXPECT_NE(first, second);
  // Both notifications of the plug report the same new path.
  ASSERT_EQ(seenPaths.size(), 3u);
  EXPECT_EQ(seenPaths[1], second);
  EXPECT_EQ(seenPaths[2], second);
  EXPECT_FALSE(emu.Plug(1, true));  // the rig describes no disk there
}

TEST(EmulatorRig, NotificationCountComesFromTheRig) {
  // With the rig's notification count set to 3, the same unplug and plug give 4 in total, where
  // the default gave 3.
  EmulatorFixture emu(std::string("[rig]\nnotifications = 3\n") + kTwoPorts);
  ASSERT_TRUE(emu.ok()) << emu.error();
  ASSERT_TRUE(emu.Plug(3, false));
  ASSERT_TRUE(emu.Plug(3, true));
  EXPECT_EQ(emu.notifications(), 4);
}

TEST(EmulatorRig, UnpluggedPortDescribedButEmpty) {
  // The port is described but not plugged. Enum counts no disk and commands to it fail until Plug
  // brings the described disk in, after which the same PortCommands object reaches it.
  EmulatorFixture emu("[port 2]\ncontroller = QD71\npreset = plane72\nplugged = 0\n");
  ASSERT_TRUE(emu.ok()) << emu.error();
  EXPECT_EQ(g_devLnk.Enum(), 0);
  PortCommands port(2);
  EXPECT_FALSE(port.Send({0x00, 0, 0, 0, 0, 0}));
  ASSERT_TRUE(emu.Plug(2, true));
  EXPECT_EQ(g_devLnk.Enum(), 1);
  EXPECT_TRUE(port.Send({0x00, 0, 0, 0, 0, 0}));
}

TEST(EmulatorRig, MalformedRigNamesLineAndLeavesNoRig) {
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {"[port 0]\ncontroller = QD21\npagesPerBlok = 64\n", "<text>:3: unknown key \"pagesPerBlok\""},
      {"[port 0]\npreset = large64\n", "<text>:1: port 0 names no \"controller\""},
      {"[port 16]\ncontroller = QD21\n", "<text>:1: unknown section [port 16]"},
      {"# c\n[port 1]\ncontroller = QD21\nfault = meltdown\n", "<text>:4: unknown fault \"meltdown\""},
      {"[port 1]\ncontroller = QD21\nfault = eraseFail after=2\n", "<text>:3: fault \"eraseFail\" needs"},
      {"[port 1]\ncontroller = QD21\nchipCount = 300\n", "<text>:3: \"chipCount\" needs a number"},
      {"[port 1]\ncontroller = QD21\npreset = huge\n", "<text>:3: unknown flash preset \"huge\""},
      {"[port 1]\ncontroller = QD21\nflashType = 0x75\n", "<text>:1: port 1: the flags give no page size"},
      {"[port 1]\ncontroller = QD21\n[port 1]\ncontroller = QD21\n", "<text>:3: port 1 is described twice"},
      {"controller = QD21\n", "<text>:1: \"controller\" stands before any section"},
      {"\n[port 2]\ncontroller = QD21\nbadBlocks = 3, 1024\n", "<text>:2: port 2: bad block 1024 is outside"},
      {"[port 1]\ncontroller = QD21\nclearArea = 4096, 2048\n",
       "<text>:3: \"clearArea\" takes two numbers separated by blanks, not by a comma: first sector and size, e.g. "
       "\"4096 2048\""},
      {"[port 1]\ncontroller = QD21\nclearArea = 4096\n",
       "<text>:3: \"clearArea\" needs two numbers separated by blanks: first sector and size, e.g. \"4096 2048\""},
  };
  // A working rig is loaded first, so each failure is shown to leave no disk at all rather than
  // keep the earlier rig.
  EmulatorFixture emu(kTwoPorts);
  ASSERT_TRUE(emu.ok()) << emu.error();
  for (const Case& c : cases) {
    EXPECT_FALSE(emu.LoadRig(c.text)) << c.text;
    // rfind at 0 checks that the error starts with the expected message; any text after it is
    // allowed.
    EXPECT_EQ(emu.error().rfind(c.message, 0), 0u) << emu.error();
    EXPECT_EQ(g_devLnk.Enum(), 0);
  }
}

TEST(EmulatorRig, RigFileErrorNamesTheFile) {
  TempFolder folder;
  std::string path = folder.File("rig.ini");
  std::ofstream(path) << "[rig]\nbacking = x\n\n[port 0]\ncontroller = Q\n";
  EmulatorFixture emu(kTwoPorts);
  ASSERT_TRUE(emu.ok()) << emu.error();
  EXPECT_FALSE(emu.LoadRigFile(path));
  // A rig file's errors carry its path where text rigs show <text>.
  EXPECT_EQ(emu.error(), path + ":5: \"controller\" needs four characters (signature and digit), e.g. QD21");
  EXPECT_FALSE(emu.LoadRigFile(folder.File("missing.ini")));
  EXPECT_EQ(emu.error(), folder.File("missing.ini") + ": cannot read the rig file: no such file");
}

TEST(EmulatorRig, ChangedRigFileReplugsChangedPorts) {
  TempFolder folder;
  std::string path = folder.File("rig.ini");
  std::ofstream(path) << kTwoPorts;
  EmulatorFixture emu(kTwoPorts);
  ASSERT_TRUE(emu.ok()) << emu.error();
  ASSERT_TRUE(emu.LoadRigFile(path));
  std::string port0 = g_devLnk.GetPortStatuses(0), port3 = g_devLnk.GetPortStatuses(3);
  // The count is reset so the notifications from loading the file are not counted with those of
  // the change.
  emu.ResetNotifications();
  // Port 3 changes its geometry; port 0 stays as it was.
  std::string changed = std::string(kTwoPorts) + "chipCount = 2\n";
  std::ofstream(path) << changed;
  // The change is picked up in the background, so this polls for up to 100 × 20 ms = 2 s.
  for (int i = 0; i < 100 && emu.notifications() < 3; ++i) usleep(20000);
  EXPECT_EQ(emu.notifications(), 3);  // one unplug, two for the plug
  EXPECT_EQ(port0, g_devLnk.GetPortStatuses(0));
  ASSERT_NE(g_devLnk.GetPortStatuses(3), nullptr);
  // Port 3 gets a new path from its replug, while port 0's path above stays the same.
  EXPECT_NE(port3, g_devLnk.GetPortStatuses(3));
  EXPECT_EQ(emu.Info(3).chipCount, 2);
}

}  // namespace
}  // namespace trevik::test
