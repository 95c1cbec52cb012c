// Every script answers --help with its usage and refuses a wrong argument
// with the reason and its usage, before it sets up or builds anything.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>

#include "tests/support/test_support.h"

namespace trevik {
namespace {

// The checkout's root, one folder above the test sources; every path in kScripts is taken relative
// to it.
const std::string kRoot = TREVIK_TEST_SOURCE_DIR "/..";

// A script's exit status, with standard output and standard error kept apart, because --help must
// print the usage on standard output while a refusal must print it on standard error.
struct Outcome {
  int status = -1;
  std::string out, err;
};

// Runs the script at `path` (from the checkout's root) with `arguments`.
Outcome RunScript(const std::string& path, const std::string& arguments) {
  // Standard error is sent to a file named after this process, so it can be read apart from the
  // output that RunShellCommand returns.
  const std::string err = std::filesystem::temp_directory_path() / ("trevik-script-" + std::to_string(::getpid()));
  // The path and the error file are quoted but the arguments are not, so an empty list passes no
  // argument at all; sanitized-starts relies on this for its "no argument" case.
  const std::string command = "'" + kRoot + "/" + path + "' " + arguments + " 2>'" + err + "'";
  test::CommandOutcome run = test::RunShellCommand(command);
  Outcome outcome;
  outcome.status = run.status;
  outcome.out = std::move(run.output);
  char chunk[4096];
  // If the file cannot be opened, err stays empty and the checks on it fail. Otherwise it is read
  // in 4096-byte chunks until fread returns 0.
  if (FILE* f = std::fopen(err.c_str(), "r")) {
    while (size_t n = fread(chunk, 1, sizeof chunk, f)) outcome.err.append(chunk, n);
    std::fclose(f);
  }
  // The file is removed so that no file is left behind in the temporary folder.
  std::filesystem::remove(err);
  return outcome;
}

struct Script {
  const char* path;
  const char* usage;      // the usage line of its --help
  const char* wrong;      // a wrong argument list
  const char* complaint;  // what it says about it
};

// Each row pairs a wrong argument list with the complaint the script must print next to its usage,
// and the script must exit with status 2.
const Script kScripts[] = {
    {"scripts/run", "scripts/run [FILE]", "-x", "no such option: -x"},
    {"scripts/test", "scripts/test", "extra", "takes no argument: extra"},
    {"scripts/build", "scripts/build [TARGET...]", "--fast", "no such option: --fast"},
    {"scripts/setup", "scripts/setup", "extra", "takes no argument: extra"},
    {"scripts/sanitize", "scripts/sanitize", "extra", "takes no argument: extra"},
    {"scripts/tsan", "scripts/tsan", "extra", "takes no argument: extra"},
    {"scripts/fuzz", "scripts/fuzz [SECONDS]", "soon", "SECONDS is no whole number: soon"},
    {"scripts/sanitized-starts", "scripts/sanitized-starts BUILD", "", "takes one argument, the build folder"},
    {".ci/run", ".ci/run", "extra", "takes no argument: extra"},
    {"bench/compare_iso.sh", "bench/compare_iso.sh [TREVIK_BENCH]", "-q", "no such option: -q"},
    {"bench/vantrel_load.sh", "bench/vantrel_load.sh [SECONDS]", "soon", "SECONDS is no whole number: soon"},
};

TEST(ScriptsUsage, HelpPrintsTheUsageAndAWrongArgumentIsRefused) {
  for (const Script& s : kScripts) {
    // SCOPED_TRACE names the script in every failure, since one test loops over all of them.
    SCOPED_TRACE(s.path);
    const Outcome help = RunScript(s.path, "--help");
    EXPECT_EQ(help.status, 0) << help.err;
    EXPECT_NE(help.out.find(s.usage), std::string::npos) << help.out;
    const Outcome wrong = RunScript(s.path, s.wrong);
    EXPECT_EQ(wrong.status, 2) << wrong.out << wrong.err;
    EXPECT_NE(wrong.err.find(s.complaint), std::string::npos) << wrong.err;
    EXPECT_NE(wrong.err.find(s.usage), std::string::npos) << wrong.err;
  }
}

// Run on the root folder, the script must notice that bin/trevik-bench is missing and exit with
// status 2.
TEST(ScriptsUsage, SanitizedStartsRefusesAFolderThatIsNoBuild) {
  const Outcome wrong = RunScript("scripts/sanitized-starts", "/");
  EXPECT_EQ(wrong.status, 2);
  EXPECT_NE(wrong.err.find("/ is no build folder: it holds no bin/trevik-bench"), std::string::npos) << wrong.err;
}

}  // namespace
}  // namespace trevik
