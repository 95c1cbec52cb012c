// Every disk of the shipped fault rig, alone through a whole Start, against
// the same disk without its fault: the fault must change the disk's result,
// with the shipped parameter files or with the setting the rig notes name
// for the kinds no shipped setting reaches.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "params/device_param_record.h"
#include "tests/production/production_rig.h"

namespace trevik::test {
namespace {

const std::string kFaultRig = TREVIK_TEST_SOURCE_DIR "/../res/rigs/faults.ini";
const std::string kRigNotes = TREVIK_TEST_SOURCE_DIR "/../devlink/emulator/RIG.md";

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

// The whole rig, as its notes tell: the disks that show their code at the
// plug make Start refuse the batch, naming the one that did not answer;
// plugged out, Start runs every other disk to its code.
TEST(FaultRig, AWholeStartShowsTheCodesTheNotesTell) {
  std::ifstream in(kFaultRig);
  const std::string rig{std::istreambuf_iterator<char>(in), {}};
  ProductionRun run;
  EmulatorFixture emu;
  ASSERT_TRUE(emu.ok()) << emu.error();
  std::vector<std::string> rows = run.Start(emu, rig);
  ASSERT_EQ(rows.size(), 17u) << rows.at(0);
  EXPECT_EQ(rows[0], "(not started)");
  EXPECT_EQ(rows[1 + 6], "Code:0x28 ");
  EXPECT_EQ(rows[1 + 8], "Code:0x13 ");
  EXPECT_EQ(rows[1 + 13], "Code:0x13 ");
  ASSERT_FALSE(run.messages.empty());
  EXPECT_EQ(run.messages.back(),
            "Device Checking Error, Please Check Device Setting!!!\n"
            "[ Port  7 ] did not answer (pulled, or a command failed): Code:0x28 ");

  std::string rest = rig;
  for (const char* port : {"[port 6]\n", "[port 8]\n", "[port 13]\n"}) {
    const size_t at = rest.find(port);
    ASSERT_NE(at, std::string::npos) << port;
    rest.insert(at + std::string(port).size(), "plugged = 0\n");
  }
  rows = run.Start(emu, rest);
  ASSERT_EQ(rows.size(), 16u) << rows.at(0);
  for (int port = 0; port < 15; ++port) {
    SCOPED_TRACE(port);
    if (port == 6 || port == 8 || port == 13) EXPECT_EQ(rows[port], "");
    else if (port == 10 || port == 11 || port == 14) EXPECT_EQ(rows[port], "OK");
    else EXPECT_EQ(rows[port].find("Code:"), 0u) << rows[port];
  }
}

// A row of the rig notes' table of disks on which no shipped flow reaches
// a fault: | `fault line` | `controller` | `preset` | why |.
struct UnreachedFault {
  std::string fault, controller, preset;
};

// The text between the first two backticks of a table cell.
std::string Quoted(const std::string& cell) {
  const size_t open = cell.find('`'), close = cell.find('`', open + 1);
  return open == std::string::npos || close == std::string::npos ? "" : cell.substr(open + 1, close - open - 1);
}

std::vector<UnreachedFault> UnreachedFaultsOf(const std::string& path, const std::string& heading) {
  std::ifstream in(path);
  std::vector<UnreachedFault> rows;
  bool inSection = false;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("#", 0) == 0) inSection = line == heading;
    if (!inSection || line.rfind("| `", 0) != 0) continue;
    std::vector<std::string> cells;
    std::istringstream row(line.substr(1));
    for (std::string cell; std::getline(row, cell, '|');) cells.push_back(cell);
    if (cells.size() >= 3) rows.push_back({Quoted(cells[0]), Quoted(cells[1]), Quoted(cells[2])});
  }
  return rows;
}

// Every disk the rig notes name beside a fault its flow never reaches ends a
// whole Start as it does without the fault; a pull "past the flow's end" is
// one command after the last command that Start sends the disk from its
// plug on.
TEST(FaultRig, TheFaultsTheNotesCallUnreachedChangeNothing) {
  const std::vector<UnreachedFault> rows = UnreachedFaultsOf(kRigNotes, "### Faults a disk's flow never reaches");
  ASSERT_FALSE(rows.empty()) << "no table of unreached faults in " << kRigNotes;
  std::set<std::string> kinds;
  for (const UnreachedFault& row : rows) {
    SCOPED_TRACE(row.fault + " on " + row.controller + " " + row.preset);
    std::istringstream words(row.fault);
    std::string kind;
    words >> kind;
    kinds.insert(kind);
    ProductionRun run;
    EmulatorFixture emu;
    ASSERT_TRUE(emu.ok()) << emu.error();
    const std::string healthy = run.Start(emu, RigText({{row.controller, row.preset, ""}})).at(0);
    const uint64_t commands = emu.Info(0).commandCount;
    EXPECT_EQ(healthy, "OK");
    EXPECT_EQ(run.Start(emu, RigText({{row.controller, row.preset, "fault = " + row.fault}})).at(0), healthy);
    const std::string pull = "unplugAfter commands=";
    if (row.fault.rfind(pull, 0) == 0) {
      EXPECT_EQ(std::stoull(row.fault.substr(pull.size())), commands + 1) << "the first count past the flow's end";
    }
  }
  for (const char* kind : {"corruptChip", "notReady", "unplugAfter"})
    EXPECT_TRUE(kinds.count(kind)) << kind << " has no row";
}

}  // namespace
}  // namespace trevik::test
