// Every disk of the shipped fault rig, alone through a whole Start, against
// the same disk without its fault: the fault must change the disk's result,
// with the shipped parameter files or with the setting the rig notes name
// for the kinds no shipped setting reaches.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "params/device_param_record.h"
#include "tests/production/production_rig.h"

namespace trevik::test {
namespace {

const std::string kFaultRig = TREVIK_TEST_SOURCE_DIR "/../res/rigs/faults.ini";

struct FaultyPort {
  std::string section;  // the port's lines, as port 0
  std::string healthy;  // the same disk without what makes it faulty
  std::string kind;     // the fault kind, or the faulty key
};

bool Starts(const std::string& line, const std::string& key) { return line.rfind(key, 0) == 0; }

std::vector<FaultyPort> PortsOf(const std::string& path) {
  std::ifstream in(path);
  std::vector<FaultyPort> ports;
  std::string line;
  while (std::getline(in, line)) {
    if (Starts(line, "[port ")) {
      ports.push_back({"[port 0]\n", "[port 0]\n", ""});
      continue;
    }
    if (ports.empty() || line.empty() || line[0] == '#') continue;
    FaultyPort& port = ports.back();
    port.section += line + "\n";
    if (Starts(line, "controller") || Starts(line, "preset") || Starts(line, "product")) {
      port.healthy += line + "\n";
    } else {
      std::istringstream words(line);
      std::string key, equals, kind;
      words >> key >> equals >> kind;
      port.kind = key == "fault" ? kind : key;
    }
  }
  return ports;
}

TEST(FaultRig, EveryFaultChangesItsDisksResult) {
  const std::vector<FaultyPort> ports = PortsOf(kFaultRig);
  ASSERT_GE(ports.size(), 15u);
  for (const FaultyPort& port : ports) {
    SCOPED_TRACE(port.section);
    ProductionRun run;
    const bool sensor = port.kind == "sensorDead" || port.kind == "sensorSaturated";
    if (sensor) g_param427.FingerPrintEnable = '1';  // the setting that reaches the sensor check
    EmulatorFixture emu;
    ASSERT_TRUE(emu.ok()) << emu.error();
    const std::string healthy = run.Start(emu, port.healthy).at(0);
    const std::string faulty = run.Start(emu, port.section).at(0);
    EXPECT_EQ(healthy, "OK");
    if (port.kind == "slow")
      EXPECT_EQ(faulty, "OK") << "late answers are still right";
    else
      EXPECT_NE(faulty, healthy) << port.kind << " changes nothing";
  }
}

TEST(FaultRig, SensorFaultsChangeNothingWithTheShippedSetting) {
  for (const char* kind : {"sensorDead", "sensorSaturated"}) {
    SCOPED_TRACE(kind);
    ProductionRun run;
    EmulatorFixture emu;
    ASSERT_TRUE(emu.ok()) << emu.error();
    EXPECT_EQ(run.Start(emu, RigText({{"QD21", "large64", std::string("fault = ") + kind}})).at(0), "OK");
  }
}

}  // namespace
}  // namespace trevik::test
