// The last check of scripts/test: a parameterised case whose parameter
// prints as a byte dump fails the run, however long the listing it is found
// in, called as scripts/test calls it (with errexit and pipefail set).
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "tests/support/test_support.h"

namespace trevik {
namespace {

// Runs the check on the listing that the shell script `lister` prints;
// what the check says on standard error comes with the output.
test::CommandOutcome CheckListing(const std::string& lister) {
  test::TempFolder folder;
  std::ofstream(folder.File("lister")) << lister;
  return test::RunShellCommand("bash -c 'set -euo pipefail; . \"" TREVIK_TEST_SOURCE_DIR
                               "/../scripts/case-names\"; unnamed_cases sh \"" + folder.File("lister") + "\"' 2>&1");
}

constexpr const char* kDumped = "  Test  #602: Results/Suite.Case/Passed  # GetParam() = 32-byte object <20-82 10-C3>";
constexpr const char* kNamed = "  Test   #19: Every/Suite.Case/SendInquiry  # GetParam() = SendInquiry";
// Far more than a pipe holds: a search that ended at the first match would
// leave the lister to die of the closed pipe, which pipefail reports as the
// search's failure, so the check would pass.
constexpr const char* kManyLines = "seq 1 20000 | sed 's/^/  Test #/'\n";

TEST(CaseNamesCheck, ADumpedParameterFailsAndIsNamedEvenWhenManyLinesFollowIt) {
  const test::CommandOutcome run = CheckListing(std::string("echo '") + kDumped + "'\n" + kManyLines);
  EXPECT_EQ(run.status, 1) << run.output;
  EXPECT_NE(run.output.find(kDumped), std::string::npos) << run.output;
}

TEST(CaseNamesCheck, AListingOfNamedCasesPasses) {
  const test::CommandOutcome run = CheckListing(std::string("echo '") + kNamed + "'\n" + kManyLines);
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(run.output, "");
}

TEST(CaseNamesCheck, AListingThatCannotBeMadeFails) {
  const test::CommandOutcome run = CheckListing("echo partial\nexit 3\n");
  EXPECT_EQ(run.status, 2) << run.output;
  EXPECT_NE(run.output.find("cannot list the tests"), std::string::npos) << run.output;
}

}  // namespace
}  // namespace trevik
