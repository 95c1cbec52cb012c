// The sanitizer stage runs the failed tests once more only when each of
// them failed by its exit status with LeakSanitizer's tracer crash in its
// own output: a time-out, an abort or a crash line in another test's output
// never earns a second run.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "tests/support/test_support.h"

namespace trevik {
namespace {

const std::string kRoot = TREVIK_TEST_SOURCE_DIR "/..";

constexpr const char* kCrash =
    "[  PASSED  ] 12 tests.\n"
    "Tracer caught signal 11: addr=0x0 pc=0x7f sp=0x7e\n"
    "==41==LeakSanitizer has encountered a fatal error.\n";

// One test's lines in a ctest log with --output-on-failure: its start, its
// status line (`status` as ctest prints it) and, when it did not pass, its
// output.
std::string Test(int number, const std::string& name, const std::string& status, const std::string& output = "") {
  std::string dots(30 - name.size(), '.');
  std::string text = "    Start " + std::to_string(number) + ": " + name + "\n" + std::to_string(number) + "/9 Test #" +
                     std::to_string(number) + ": " + name + " " + dots + status + "   1.20 sec\n";
  if (!output.empty()) text += output + "\n";
  return text;
}

// The summary ctest ends with, one line a failed test ("3 - name (Failed)").
std::string Summary(const std::string& failed) {
  return "\n67% tests passed, 3 tests failed out of 9\n\nTotal Test time (real) =  40.10 sec\n\n"
         "The following tests FAILED:\n" +
         failed + "Errors while running CTest\n";
}

struct Case {
  const char* name;
  std::string log;
  bool rerun;
};
std::string Name(const Case& c) { return c.name; }
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

const Case kCases[] = {
    {"OneTracerCrash",
     Test(1, "devlink_tests", "   Passed") + Test(2, "console_tests", "***Failed", kCrash) +
         Summary("\t  2 - console_tests (Failed)\n"),
     true},
    {"TwoTracerCrashes",
     Test(2, "console_tests", "***Failed", kCrash) + Test(3, "engine_tests", "***Failed", kCrash) +
         Summary("\t  2 - console_tests (Failed)\n\t  3 - engine_tests (Failed)\n"),
     true},
    // Two crash lines in the timed-out test's output match two failed tests.
    {"ATimeoutBesideAFailure",
     Test(2, "console_tests", "***Failed", "Expected equality of these values") +
         Test(3, "gui_tests", "***Timeout", std::string(kCrash) + kCrash) +
         Summary("\t  2 - console_tests (Failed)\n\t  3 - gui_tests (Timeout)\n"),
     false},
    {"ATimeoutWithTheCrash", Test(3, "gui_tests", "***Timeout", kCrash) + Summary("\t  3 - gui_tests (Timeout)\n"),
     false},
    {"AnAbortWithTheCrash",
     Test(4, "iso_tests", "Subprocess aborted***Exception:", kCrash) +
         Summary("\t  4 - iso_tests (Subprocess aborted)\n"),
     false},
    {"ASegfaultWithTheCrash",
     Test(4, "iso_tests", "***Exception: SegFault", kCrash) + Summary("\t  4 - iso_tests (SEGFAULT)\n"), false},
    // One test crashed twice over, the other failed without a crash.
    {"TheCrashesOfAnotherTest",
     Test(2, "console_tests", "***Failed", std::string(kCrash) + kCrash) +
         Test(3, "engine_tests", "***Failed", "engine_test.cpp:40: Failure") +
         Summary("\t  2 - console_tests (Failed)\n\t  3 - engine_tests (Failed)\n"),
     false},
    {"AFailedCheckBesideTheCrash",
     Test(2, "console_tests", "***Failed", std::string("[  FAILED  ] Console.Start\n") + kCrash) +
         Summary("\t  2 - console_tests (Failed)\n"),
     false},
    {"ALeakReportBesideTheCrash",
     Test(2, "console_tests", "***Failed", std::string("==41==ERROR: LeakSanitizer: detected memory leaks\n") + kCrash) +
         Summary("\t  2 - console_tests (Failed)\n"),
     false},
    {"NothingFailed", Test(1, "devlink_tests", "   Passed") + "\n100% tests passed, 0 tests failed out of 1\n", false},
};

class TracerCrashes : public ::testing::TestWithParam<Case> {};

TEST_P(TracerCrashes, RerunsOnlyTestsWhoseOwnOutputShowsTheCrash) {
  test::TempFolder folder;
  const std::string log = folder.File("ctest-output.txt");
  std::ofstream(log) << GetParam().log;
  const test::CommandOutcome judged = test::RunShellCommand("bash -c '. \"" + kRoot +
                                                            "/scripts/tracer-crashes\"; only_tracer_crashes \"" +
                                                            log + "\"' 2>&1");
  EXPECT_EQ(judged.status == 0, GetParam().rerun) << judged.output << GetParam().log;
}

INSTANTIATE_TEST_SUITE_P(CtestLogs, TracerCrashes, ::testing::ValuesIn(kCases), test::CaseNamed{});

}  // namespace
}  // namespace trevik
