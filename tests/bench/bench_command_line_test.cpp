// trevik-bench run as a program: wrong arguments and missing or unreadable
// inputs are refused with their reason, LED Test is stopped after --seconds, and Start
// leaves "Log.txt" in the current folder.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/pipe_watchdog.h"
#include "tests/support/test_support.h"

namespace trevik {
namespace {

using Outcome = test::CommandOutcome;  // standard output and error

// Runs trevik-bench with `arguments` in `folder`.
Outcome RunBench(const std::string& folder, const std::string& arguments) {
  return test::RunShellCommand("cd '" + folder + "' && '" TREVIK_BENCH_PATH "' " + arguments + " 2>&1");
}

void CopySampleWorkFiles(const std::string& to) {
  for (const auto& entry : std::filesystem::directory_iterator(TREVIK_TEST_SOURCE_DIR "/../res/work"))
    std::filesystem::copy_file(entry.path(), to + "/" + entry.path().filename().string());
}

TEST(BenchCommandLine, WrongArgumentsAndMissingInputsSayWhich) {
  test::TempFolder folder;
  ASSERT_TRUE(test::MakePipe(folder.File("pipe.eep")));
  std::filesystem::create_directory(folder.File("folder.ini"));
  struct Case {
    std::string arguments;
    int status;
    std::string says;
  };
  const Case cases[] = {
      {"run start --work " + folder.File("none"), 1, "run: no work folder " + folder.File("none")},
      {"run start --work . --params none.eep", 1, "run: no parameter file " + folder.File("none.eep")},
      {"run start --work . --rig none.ini", 1, "run: no rig file " + folder.File("none.ini")},
      {"run start --work . --params pipe.eep", 1,
       "run: parameter file " + folder.File("pipe.eep") + ": a pipe, not a file"},
      {"run start --work . --params folder.ini", 1,
       "run: parameter file " + folder.File("folder.ini") + ": a folder, not a file"},
      {"run start --work . --rig pipe.eep", 1, "run: rig file " + folder.File("pipe.eep") + ": a pipe, not a file"},
      {"run start --work . --rig folder.ini", 1,
       "run: rig file " + folder.File("folder.ini") + ": a folder, not a file"},
      {"run start --bogus", 2, "run: unknown argument '--bogus'"},
      {"run start --work", 2, "run: --work needs a value"},
      {"run ledtest --work .", 2, "run: ledtest needs --seconds N"},
      {"run ledtest --seconds soon", 2, "run: --seconds takes a whole number of seconds, not 'soon'"},
      {"run erase --ports 99", 2, "run: bad value '99' for --ports"},
      {"run erase --ports 2 --fast", 2, "run: unknown argument '--fast'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    const Outcome outcome = RunBench(folder.path(), c.arguments);
    EXPECT_EQ(outcome.status, c.status) << outcome.output;
    EXPECT_NE(outcome.output.find(c.says), std::string::npos) << outcome.output;
  }
}

TEST(BenchCommandLine, LedTestStopsAfterItsSecondsAndStartWritesTheLogHere) {
  test::TempFolder folder;
  CopySampleWorkFiles(folder.path());
  {
    std::FILE* rig = std::fopen(folder.File("rig.ini").c_str(), "w");
    ASSERT_NE(rig, nullptr);
    std::fputs("[port 0]\ncontroller = QD71\npreset = large64\n", rig);
    std::fclose(rig);
  }
  const Outcome led = RunBench(folder.path(), "run ledtest --seconds 1 --work . --rig rig.ini");
  EXPECT_EQ(led.status, 0) << led.output;
  EXPECT_NE(led.output.find("[ Port  1 ]"), std::string::npos) << led.output;
  EXPECT_FALSE(std::filesystem::exists(folder.File("Log.txt")));

  const Outcome start = RunBench(folder.path(), "run start --work . --rig rig.ini");
  EXPECT_EQ(start.status, 0) << start.output;
  EXPECT_NE(start.output.find("[ Port  1 ]  OK"), std::string::npos) << start.output;
  EXPECT_TRUE(std::filesystem::exists(folder.File("Log.txt")));
}

// mkfs.fat formats a volume of our volume's size with our cluster size:
// FAT16 with 1 KB clusters on 64 MB fits in it as in ours, where the whole
// disk would hold too many clusters for FAT16.
TEST(BenchCommandLine, CopyComparesWithMtoolsOnAVolumeOfOurSize) {
  test::TempFolder folder;
  std::filesystem::create_directories(folder.File("tree/sub"));
  std::FILE* file = std::fopen(folder.File("tree/sub/a.txt").c_str(), "w");
  ASSERT_NE(file, nullptr);
  std::fputs("a file to copy\n", file);
  std::fclose(file);
  setenv("TMPDIR", folder.path().c_str(), 1);
  for (const char* arguments : {"copy tree 64 16", "copy tree 64 32", "copy tree 256 16"}) {
    SCOPED_TRACE(arguments);
    const Outcome copy = RunBench(folder.path(), arguments);
    EXPECT_EQ(copy.status, 0) << copy.output;
    EXPECT_NE(copy.output.find("mtools: mkfs.fat"), std::string::npos) << copy.output;
    EXPECT_EQ(copy.output.find("failed"), std::string::npos) << copy.output;
  }
  unsetenv("TMPDIR");
}

}  // namespace
}  // namespace trevik
