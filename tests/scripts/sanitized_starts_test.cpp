// scripts/sanitized-starts judges every Start it runs by its exit status
// and its rows, within a time limit: a refused batch where one is due, a
// batch that ran, and nothing else. A stand-in for trevik-bench plays each
// way a run can go wrong.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/test_support.h"

namespace trevik {
namespace {

const std::string kRoot = TREVIK_TEST_SOURCE_DIR "/..";

// What the stand-in prints and how it ends, by the rig it is given: the
// default rig's sixteen disks end OK, the faulty rig's batch is refused
// with three disks named, and the rest of it starts. $FAULT names the one
// run that goes wrong, and how.
constexpr const char* kStandIn = R"(#!/bin/sh
while [ $# -gt 0 ]; do [ "$1" = --rig ] && rig=$2; shift; done
case $(basename "$rig") in
  default.ini) run=default ;;
  faults.ini) run=faults ;;
  *) run=faults-started ;;
esac
if [ "$run" = "${FAULT_RUN:-}" ]; then
  case $FAULT in
    abort) kill -ABRT $$ ;;
    exit1) echo "start: 0 ticks"; exit 1 ;;
    exit0) echo "start: 4 ticks"; exit 0 ;;
    hang) exec sleep 30 ;;
    unfinished) echo "[ Port  1 ]  Chkblk 40%"; echo "start: 4 ticks"; exit 0 ;;
    silent) exit 1 ;;
    norows) echo "start: 3 ticks"; exit 0 ;;
    emptyrows) printf '[ Port  1 ]  \n[ Port  7 ]  \n[ Port 11 ]  \n'; echo "start: 3 ticks"; exit 0 ;;
    onerow) printf '[ Port  1 ]  Code:0x78 \n[ Port  7 ]  \n'; echo "start: 3 ticks"; exit 0 ;;
    noneready) printf '[ Port  7 ]  Code:0x28 \n[ Port 16 ]  \n'; echo "message: Device Checking Error, Please Check Device Setting!!!"; echo "start: 0 ticks"; exit 1 ;;
  esac
fi
case $run in
  default)
    for p in 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16; do printf '[ Port%3d ]  OK\n' $p; done
    echo "start: 9 ticks"; exit 0 ;;
  faults)
    echo "message: Device Checking Error, Please Check Device Setting!!!"
    printf '[ Port  1 ]  Ready\n[ Port  7 ]  Code:0x28 \n[ Port  9 ]  Code:0x13 \n[ Port 11 ]  Ready\n'
    printf '[ Port 14 ]  Code:0x13 \n[ Port 16 ]  \n'
    echo "start: 0 ticks"; exit 1 ;;
  faults-started)
    printf '[ Port  1 ]  Code:0x78 \n[ Port  7 ]  \n[ Port 11 ]  OK\n'
    echo "start: 3 ticks"; exit 0 ;;
esac
)";

struct Case {
  const char* name;
  const char* faultRun;  // the run that goes wrong, or ""
  const char* fault;
  int status;            // of the script
  const char* says;      // what it says about it
};

std::string Name(const Case& c) { return c.name; }
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

const Case kCases[] = {
    {"EveryRunAsDue", "", "", 0, "run start on faults-started: exit 0, 1 ports OK, 1 with an error code"},
    {"AbortOnTheFaultyRig", "faults", "abort", 1, "run start on faults: exit 134 where 1 was due (ABRT)"},
    {"AbortOnTheDefaultRig", "default", "abort", 1, "run start on default: exit 134 where 0 was due (ABRT)"},
    {"TheFaultyRigsBatchRan", "faults", "exit0", 1, "run start on faults: exit 0 where 1 was due"},
    {"TheRefusalWasNotSaid", "faults", "exit1", 1, "run start on faults: the refusal of the batch was not said"},
    {"TheStartedBatchFailed", "faults-started", "exit1", 1, "run start on faults-started: exit 1 where 0 was due"},
    {"AHang", "faults-started", "hang", 1, "run start on faults-started: no end within 2 s"},
    {"ADiskThatDidNotEnd", "faults-started", "unfinished", 1,
     "run start on faults-started: disks that did not end: [ Port  1 ]  Chkblk 40%"},
    {"NoRowsAfterTheRefusal", "faults-started", "norows", 1,
     "run start on faults-started: started disks that show no end: ports 1 11"},
    {"EmptyRowsAfterTheRefusal", "faults-started", "emptyrows", 1,
     "run start on faults-started: started disks that show no end: ports 1 11"},
    {"AStartedDiskWithoutItsRow", "faults-started", "onerow", 1,
     "run start on faults-started: started disks that show no end: ports 11"},
    {"NoDiskLeftToStart", "faults", "noneready", 1, "run start on faults: no disk was left to start"},
    {"NoOutput", "default", "silent", 1, "run start on default: exit 1 where 0 was due"},
};

class SanitizedStarts : public ::testing::TestWithParam<Case> {};

TEST_P(SanitizedStarts, JudgesEachRunByItsStatusAndRows) {
  const Case& c = GetParam();
  test::TempFolder build;
  std::filesystem::create_directory(build.File("bin"));
  const std::string standIn = build.File("bin/trevik-bench");
  std::ofstream(standIn) << kStandIn;
  ASSERT_EQ(::chmod(standIn.c_str(), 0755), 0);
  const test::CommandOutcome run = test::RunShellCommand(
      std::string("FAULT_RUN='") + c.faultRun + "' FAULT='" + c.fault + "' TREVIK_START_SECONDS=2 '" + kRoot +
      "/scripts/sanitized-starts' '" + build.path() + "' 2>&1");
  EXPECT_EQ(run.status, c.status) << run.output;
  EXPECT_NE(run.output.find(c.says), std::string::npos) << run.output;
}

INSTANTIATE_TEST_SUITE_P(EachWayARunEnds, SanitizedStarts, ::testing::ValuesIn(kCases), test::CaseNamed{});

}  // namespace
}  // namespace trevik
