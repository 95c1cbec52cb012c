// The check scripts/test makes after the tests: a process the run started
// and left running fails the run, is named and ended; processes of other
// runs and sessions are neither counted nor ended. And the X server that
// tests/support/run_with_xvfb.sh starts ends with it, however it ends.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace trevik {
namespace {

const std::string kRoot = TREVIK_TEST_SOURCE_DIR "/..";

// Waits up to 30 s for `pid` to end; whether it did.
bool Ends(int pid) {
  for (int i = 0; i < 3000 && test::ProcessRunning(pid); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return !test::ProcessRunning(pid);
}

std::vector<int> Numbers(const std::string& text) {
  std::istringstream in(text);
  std::vector<int> numbers;
  for (int n; in >> n;) numbers.push_back(n);
  return numbers;
}

// Starts `command` away from this process (a session of its own, its
// parent gone), as a test's leftover is; its process number.
int StartOrphan(const std::string& environment, const std::string& command) {
  test::TempFolder folder;
  const std::string pidFile = folder.File("pid");
  test::RunShellCommand(environment + " setsid -f sh -c 'echo $$ >\"" + pidFile + ".part\"; mv \"" + pidFile +
                        ".part\" \"" + pidFile + "\"; exec " + command + "' </dev/null >/dev/null 2>&1; " +
                        "for _ in $(seq 300); do [ -s '" + pidFile + "' ] && break; sleep 0.01; done");
  std::ifstream in(pidFile);
  int pid = 0;
  return in >> pid ? pid : 0;
}

// Runs the check as scripts/test does, after `during`, shell commands run
// as the tests (with the run's mark).
test::CommandOutcome CheckAfter(const std::string& during) {
  return test::RunShellCommand("bash -c 'set -euo pipefail; . \"" + kRoot +
                               "/scripts/left-processes\"; mark_test_run\n" + during +
                               "\nno_processes_left' 2>&1");
}

TEST(LeftProcessesCheck, ALeftProcessFailsTheRunAndIsEndedOthersAreLeftAlone) {
  // An X server of another session, and one of another run of the tests.
  const int others = StartOrphan("", "sleep 301");
  const int otherRun = StartOrphan("TREVIK_TEST_RUN=another-run", "sleep 302");
  ASSERT_GT(others, 0);
  ASSERT_GT(otherRun, 0);
  test::TempFolder folder;
  const std::string leftPid = folder.File("left-pid");
  const test::CommandOutcome run = CheckAfter("setsid sh -c \"echo \\$\\$ >" + leftPid +
                                              "; exec sleep 303\" </dev/null >/dev/null 2>&1 &\n" +
                                              "for _ in $(seq 300); do [ -s " + leftPid + " ] && break; sleep 0.01; done");
  EXPECT_EQ(run.status, 1) << run.output;
  EXPECT_NE(run.output.find("The tests left processes running:"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("sleep 303"), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find("sleep 301"), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find("sleep 302"), std::string::npos) << run.output;
  EXPECT_TRUE(test::ProcessRunning(others));
  EXPECT_TRUE(test::ProcessRunning(otherRun));
  kill(others, SIGKILL);
  kill(otherRun, SIGKILL);
  // Only the process this run left: other copies of this test may run beside it.
  std::ifstream in(leftPid);
  int left = 0;
  ASSERT_TRUE(in >> left);
  EXPECT_TRUE(Ends(left)) << "the left process " << left << " still runs";
}

TEST(LeftProcessesCheck, ARunWhoseProcessesEndedPasses) {
  const test::CommandOutcome run = CheckAfter("sleep 0.3 & wait");
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(run.output, "");
}

// The script killed for its time (SIGKILL: its trap never runs) leaves
// neither its X server nor the command it ran.
TEST(RunWithXvfb, TheServerAndTheCommandEndWhenTheScriptIsKilled) {
  test::TempFolder folder;
  const std::string children = folder.File("children");
  const test::CommandOutcome run = test::RunShellCommand(
      "'" + kRoot + "/tests/support/run_with_xvfb.sh' 64x64x8 sh -c 'ps -o pid= --ppid $PPID >\"" + children +
      ".part\"; mv \"" + children + ".part\" \"" + children + "\"; exec sleep 300' >/dev/null 2>&1 & script=$!; " +
      "for _ in $(seq 300); do [ -s '" + children + "' ] && break; sleep 0.1; done; kill -KILL $script; cat '" +
      children + "'");
  const std::vector<int> pids = Numbers(run.output);
  ASSERT_EQ(pids.size(), 2u) << run.output;  // Xvfb, and the command
  for (const int pid : pids) {
    EXPECT_TRUE(Ends(pid)) << "process " << pid << " still runs";
    if (test::ProcessRunning(pid)) kill(pid, SIGKILL);
  }
}

}  // namespace
}  // namespace trevik
