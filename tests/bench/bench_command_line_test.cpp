// trevik-bench run as a program: wrong arguments and missing or unreadable
// inputs are refused with their reason, LED Test is stopped after --seconds, and Start
// leaves "Log.txt" in the current folder.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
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

// A Start whose only disk was refused at its plug names the port and the
// reason, fails, and leaves no "Log.txt" of an earlier run to speak of disks
// it did not produce.
TEST(BenchCommandLine, AStartOfNoDiskSaysWhyAndLeavesNoEarlierLog) {
  test::TempFolder folder;
  CopySampleWorkFiles(folder.path());
  ASSERT_TRUE(test::MakePipe(folder.File("disks")));
  std::ofstream(folder.File("rig.ini")) << "[rig]\nbacking = disks\n[port 0]\ncontroller = QD71\npreset = large64\n";
  std::ofstream(folder.File("Log.txt")) << "Unit Test Result\r\nPort 0 : Connect\r\nstatus : OK\r\n";
  const Outcome start = RunBench(folder.path(), "run start --work . --rig rig.ini");
  EXPECT_EQ(start.status, 1) << start.output;
  EXPECT_NE(start.output.find("port 0: cannot keep the disk in backing folder " + folder.File("disks") +
                              ": a pipe, not a folder"),
            std::string::npos)
      << start.output;
  EXPECT_NE(start.output.find("run: start started on no disk"), std::string::npos) << start.output;
  EXPECT_FALSE(std::filesystem::exists(folder.File("Log.txt")));
}

// Every command answers --help (or -h) with its usage and 0, wherever it
// stands; a wrong argument gets the reason, the usage and 2.
TEST(BenchCommandLine, EveryCommandAnswersHelpAndRefusesAWrongArgument) {
  test::TempFolder folder;
  struct Case {
    std::string arguments;
    int status;
    std::string says;
  };
  const Case cases[] = {
      {"--help", 0, "usage: trevik-bench COMMAND [ARGS]"},
      {"-h", 0, "  window-hold [--ports N]"},
      {"run --help", 0, "usage: trevik-bench run erase|stress|quicktest|restore|scanblock --ports N"},
      {"run start --batch -h", 0, "  run start|erase|restore|ledtest|quicktest|scanblock --batch"},
      {"iso --help", 0, "usage: trevik-bench iso SRC OUT [VOLUME]"},
      {"copy --help", 0, "usage: trevik-bench copy SRC [SIZE_MB] [16|32]"},
      {"format --help", 0, "usage: trevik-bench format [SIZE_GB] [16|32]"},
      {"identify --help", 0, "usage: trevik-bench identify [--rig FILE]"},
      {"window-hold --help", 0, "usage: trevik-bench window-hold [--ports N]"},
      {"", 2, "trevik-bench: no command named"},
      {"bogus", 2, "trevik-bench: unknown command 'bogus'"},
      {"format 1 17", 2, "format: the FAT type is 16 or 32, not '17'"},
      {"format soon", 2, "format: SIZE_GB is a whole number from 1 to 2047"},
      {"format 4000", 2, "format: SIZE_GB from 1 to 2047"},
      {"format 1 32 more", 2, "format: at most SIZE_GB and the FAT type, not 3 arguments"},
      {"copy . 64 12", 2, "copy: the FAT type is 16 or 32, not '12'"},
      {"copy . -5", 2, "copy: SIZE_MB is a whole number of megabytes, not '-5'"},
      {"copy", 2, "usage: trevik-bench copy"},
      {"iso a b --fast", 2, "iso: unknown option --fast"},
      {"iso a", 2, "iso: SRC and OUT are both needed, 1 given"},
      {"iso a b c d", 2, "iso: at most SRC, OUT and VOLUME, not 4"},
      {"iso a b --rounds", 2, "iso: --rounds needs a value"},
      {"iso a b --rounds x", 2, "iso: --rounds needs a count from 1 to 1000, not 'x'"},
      {"identify --bogus", 2, "identify: unknown argument '--bogus'"},
      {"identify --rig", 2, "identify: --rig needs a value"},
      {"window-hold --ports 0", 2, "window-hold: --ports takes 1 to 16 disks, not '0'"},
      {"window-hold --ports 99", 2, "window-hold: --ports takes 1 to 16 disks, not '99'"},
      {"window-hold --ports", 2, "window-hold: --ports needs a value"},
      {"window-hold --slow -1", 2, "window-hold: --slow takes 1 to 10000 ms, not '-1'"},
      {"window-hold --ports 1 --slow 5", 2, "window-hold: --slow needs --ports 2 or more, not 1"},
      {"window-hold --fast", 2, "window-hold: unknown argument '--fast'"},
      {"shift --work . --batches 0", 2, "shift: --batches takes a whole number from 1 to 1000000, not '0'"},
      {"shift --work . --batches x", 2, "shift: --batches takes a whole number from 1 to 1000000, not 'x'"},
      {"shift --work . --every 0", 2, "shift: --every takes a whole number from 1 to 1000000, not '0'"},
      {"shift --work . --every", 2, "shift: --every needs a value"},
      {"shift --batches 5", 2, "shift: --work DIR is needed"},
      {"shift --work . --fast", 2, "shift: unknown argument '--fast'"},
      {"shift --work none", 1, "shift: no work folder " + folder.File("none")},
      // mkfs.fat's FAT32 of 8 MB would have 16,068 clusters, which mcopy refuses.
      {"copy . 8", 2, "copy: a disk of 8 MB cannot hold FAT32: its volume of "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    const Outcome outcome = RunBench(folder.path(), c.arguments);
    EXPECT_EQ(outcome.status, c.status) << outcome.output;
    EXPECT_NE(outcome.output.find(c.says), std::string::npos) << outcome.output;
  }
}

void WriteOneDiskRig(const std::string& path) {
  std::FILE* rig = std::fopen(path.c_str(), "w");
  ASSERT_NE(rig, nullptr);
  std::fputs("[port 0]\ncontroller = QD71\npreset = large64\n", rig);
  std::fclose(rig);
}

// A file that is no parameter file, or one that cannot be read, is refused:
// the work folder's own files would run in its place.
TEST(BenchCommandLine, StartRefusesAParameterFileItCannotUse) {
  test::TempFolder folder;
  CopySampleWorkFiles(folder.path());
  WriteOneDiskRig(folder.File("rig.ini"));
  std::FILE* notParams = std::fopen(folder.File("notes.eep").c_str(), "w");
  ASSERT_NE(notParams, nullptr);
  std::fputs("shopping list\r\nmilk\r\n", notParams);
  std::fclose(notParams);
  const Outcome run = RunBench(folder.path(), "run start --work . --rig rig.ini --params notes.eep");
  EXPECT_EQ(run.status, 1) << run.output;
  EXPECT_NE(run.output.find("run: " + folder.File("notes.eep") +
                            " is no parameter file: its first line names no device family"),
            std::string::npos)
      << run.output;
  EXPECT_EQ(run.output.find("[ Port  1 ]"), std::string::npos) << run.output;  // no run
  EXPECT_FALSE(std::filesystem::exists(folder.File("Log.txt")));

  // The sample JQM-UFD file is what runs when given.
  const Outcome good = RunBench(folder.path(), "run start --work . --rig rig.ini --params defqjqm.eep");
  EXPECT_EQ(good.status, 0) << good.output;
  EXPECT_NE(good.output.find("[ Port  1 ]  OK"), std::string::npos) << good.output;
}

// A Start whose "Log.txt" cannot be written fails the bench, with the path
// and the reason: the log's place is a folder or a pipe, the folder is
// read-only or full (a small file system; both in a namespace of the
// bench's own, where one can be made).
TEST(BenchCommandLine, StartFailsWhenItsLogCannotBeWritten) {
  struct Case {
    const char* name;
    std::string before;  // shell commands in the log's folder before the run
    const char* reason;
  };
  const Case cases[] = {
      {"folder", "mkdir Log.txt", "a folder, not a file"},
      {"pipe", "mkfifo Log.txt", "a pipe that no program reads"},
      {"read-only folder", "mount --bind . . && mount -o remount,ro,bind . . || exit 99", "Read-only file system"},
      {"full folder", "mount -t tmpfs -o size=64k tmpfs . || exit 99; cd . && cat /dev/zero >fill 2>/dev/null",
       "No space left on device"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempFolder folder;
    CopySampleWorkFiles(folder.path());
    WriteOneDiskRig(folder.File("rig.ini"));
    std::filesystem::create_directory(folder.File("logs"));
    const std::string inNamespace = c.before.find("mount") != std::string::npos ? "unshare -rm " : "";
    const Outcome run = test::RunShellCommand("cd '" + folder.File("logs") + "' && " + inNamespace + "sh -c \"" +
                                              c.before + "; exec '" TREVIK_BENCH_PATH "' run start --work .. --rig ../rig.ini\" 2>&1");
    if (run.status == 99 || run.output.find("unshare:") == 0) {
      std::printf("no namespace of its own here, %s not tried: %s\n", c.name, run.output.c_str());
      continue;
    }
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find("[ Port  1 ]  OK"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("Log.txt was not written: " + folder.File("logs/Log.txt") + ": " + c.reason),
              std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("run: Log.txt was not written"), std::string::npos) << run.output;
  }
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
