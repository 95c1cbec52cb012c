// trevik-bench copy and format run mkfs.fat and mcopy from argument lists:
// a source folder or $TMPDIR whose name holds quotes, blanks, `$`,
// backquotes or a leading dash is a name and nothing else, and a tool or
// a step that fails fails the bench with the reason.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/test_support.h"

namespace trevik {
namespace {

namespace fs = std::filesystem;

// `text` as one word of a shell command line.
std::string Quoted(const std::string& text) {
  std::string quoted = "'";
  for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// Runs trevik-bench in `folder` with `arguments` (each one word), after the
// shell commands `before`, ended after a minute.
test::CommandOutcome RunBench(const std::string& folder, const std::vector<std::string>& arguments,
                              const std::string& before = "") {
  std::string command = "cd " + Quoted(folder) + " && " + before + " timeout 60 '" TREVIK_BENCH_PATH "'";
  for (const std::string& argument : arguments) command += " " + Quoted(argument);
  return test::RunShellCommand(command + " 2>&1");
}

// Whether anything under `folder` is named INJECTED: what the names below
// would have made had a shell read them.
bool AnythingInjected(const std::string& folder) {
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    if (entry.path().filename() == "INJECTED") return true;
  return false;
}

struct NameCase {
  const char* name;
  const char* folder;  // the temporary folder's name, and the source's
  bool source = true;  // false: a name no FAT volume can hold, for $TMPDIR alone
};

std::string Name(const NameCase& c) { return c.name; }
void PrintTo(const NameCase& c, std::ostream* out) { *out << c.name; }

const NameCase kNames[] = {
    {"QuoteThatEndsTheWord", "x'; touch INJECTED; echo '"},
    {"Apostrophe", "it's"},
    {"Blanks", "a folder  with blanks"},
    {"DollarWord", "$HOME and ${PATH}"},
    {"Backquotes", "`touch INJECTED`"},
    {"CommandSubstitution", "$(touch INJECTED)"},
    {"DoubleQuotes", "say \"hi\" > INJECTED", false},
    {"LeadingDash", "-n -F 12"},
};

class BenchToolNames : public ::testing::TestWithParam<NameCase> {};

TEST_P(BenchToolNames, CopyAndFormatTakeTheNamesAsNames) {
  test::TempFolder folder;
  const std::string name = GetParam().folder;
  const std::string source = GetParam().source ? name : "tree";
  fs::create_directories(folder.File(source + "/sub"));
  std::ofstream(folder.File(source + "/sub/a.txt")) << "a file to copy\n";
  fs::create_directory(folder.File("tmp " + name));
  const std::string tmpdir = "TMPDIR=" + Quoted("tmp " + name);
  // The source named as given (relative, perhaps with its leading dash).
  const test::CommandOutcome copy = RunBench(folder.path(), {"copy", "./" + source, "64", "32"}, tmpdir);
  EXPECT_EQ(copy.status, 0) << copy.output;
  EXPECT_NE(copy.output.find("copy: 1 files"), std::string::npos) << copy.output;
  EXPECT_NE(copy.output.find("mtools: mkfs.fat"), std::string::npos) << copy.output;
  EXPECT_EQ(copy.output.find("failed"), std::string::npos) << copy.output;

  const test::CommandOutcome format = RunBench(folder.path(), {"format", "1", "32"}, tmpdir);
  EXPECT_EQ(format.status, 0) << format.output;
  EXPECT_NE(format.output.find("mkfs.fat:       "), std::string::npos) << format.output;
  EXPECT_EQ(format.output.find("failed"), std::string::npos) << format.output;

  EXPECT_FALSE(AnythingInjected(folder.path()));
  EXPECT_TRUE(fs::is_empty(folder.File("tmp " + name)));  // no image left
}

INSTANTIATE_TEST_SUITE_P(EachName, BenchToolNames, ::testing::ValuesIn(kNames), test::CaseNamed{});

// A peer tool that fails makes no comparison: the bench fails and says
// which tool failed and what it said.
TEST(BenchTools, AFailingMkfsFailsTheBenchWithWhatItSaid) {
  test::TempFolder folder;
  fs::create_directories(folder.File("tree"));
  std::ofstream(folder.File("tree/a.txt")) << "a file to copy\n";
  fs::create_directory(folder.File("bin"));
  // As mkfs.fat does: its error, then (its standard output flushed at its
  // exit) its banner.
  std::ofstream(folder.File("bin/mkfs.fat"))
      << "#!/bin/sh\necho 'mkfs.fat: the disk is on fire' >&2\necho 'mkfs.fat 4.2 (2021-01-31)'\nexit 3\n";
  ASSERT_EQ(::chmod(folder.File("bin/mkfs.fat").c_str(), 0755), 0);
  const std::string path = "PATH=" + Quoted(folder.File("bin")) + ":\"$PATH\"";
  const test::CommandOutcome copy = RunBench(folder.path(), {"copy", "tree", "64", "32"}, path);
  EXPECT_EQ(copy.status, 1) << copy.output;
  EXPECT_NE(copy.output.find("mtools: mkfs.fat failed, no comparison: exit 3: mkfs.fat: the disk is on fire"),
            std::string::npos)
      << copy.output;
  const test::CommandOutcome format = RunBench(folder.path(), {"format", "1", "32"}, path);
  EXPECT_EQ(format.status, 1) << format.output;
  EXPECT_NE(format.output.find("format: mkfs.fat failed, no comparison: exit 3: mkfs.fat: the disk is on fire"),
            std::string::npos)
      << format.output;
}

// Images that cannot be made or written: the bench fails with the path
// and the reason. A temporary folder that is missing, and one that is full
// (a small file system of a namespace of the bench's own, where one can be
// made).
TEST(BenchTools, ImagesThatCannotBeMadeOrWrittenSayWhy) {
  test::TempFolder folder;
  fs::create_directories(folder.File("tree"));
  std::ofstream(folder.File("tree/a.txt")) << "a file to copy\n";
  const test::CommandOutcome copy = RunBench(folder.path(), {"copy", "tree", "64", "32"}, "TMPDIR=none");
  EXPECT_EQ(copy.status, 1) << copy.output;
  EXPECT_NE(copy.output.find("copy: cannot create images: cannot make a folder in " + folder.File("none") +
                             ": No such file or directory"),
            std::string::npos)
      << copy.output;
  const test::CommandOutcome format = RunBench(folder.path(), {"format", "1", "32"}, "TMPDIR=none");
  EXPECT_EQ(format.status, 1) << format.output;
  EXPECT_NE(format.output.find("format: cannot create images: cannot make a folder in " + folder.File("none")),
            std::string::npos)
      << format.output;

  // The bench on a small file system of a namespace of its own, full at once.
  fs::create_directory(folder.File("small"));
  const auto onFullFolder = [&](const std::string& arguments) {
    return test::RunShellCommand("cd " + Quoted(folder.path()) +
                                 " && unshare -rm sh -c 'mount -t tmpfs -o size=256k tmpfs small || exit 99; " +
                                 "TMPDIR=small exec timeout 60 \"$0\" " + arguments + "' '" TREVIK_BENCH_PATH "' 2>&1");
  };
  const test::CommandOutcome full = onFullFolder("format 1 32");
  if (full.status == 99 || full.output.find("unshare:") == 0) GTEST_SKIP() << "no namespace of its own here: " << full.output;
  EXPECT_EQ(full.status, 1) << full.output;
  EXPECT_NE(full.output.find("format: the format step failed (errors 0x0): a read or write of " +
                             folder.File("small/trevik-bench-format-")),
            std::string::npos)
      << full.output;
  EXPECT_NE(full.output.find("/trevik.img failed: No space left on device"), std::string::npos) << full.output;

  // The copy bench on a full folder: our failure with the image and the
  // reason, mkfs.fat's with its own error.
  const test::CommandOutcome copyFull = onFullFolder("copy tree 64 32");
  EXPECT_EQ(copyFull.status, 1) << copyFull.output;
  EXPECT_NE(copyFull.output.find("copy: our format and copy failed (errors 0x8): a read or write of " +
                                 folder.File("small/trevik-bench-copy-")),
            std::string::npos)
      << copyFull.output;
  EXPECT_NE(copyFull.output.find("/trevik.img failed: No space left on device"), std::string::npos) << copyFull.output;
  EXPECT_NE(copyFull.output.find("mtools: mkfs.fat failed, no comparison: exit 1: mkfs.fat: "), std::string::npos)
      << copyFull.output;
  EXPECT_EQ(copyFull.output.find("exit 1: mkfs.fat 4"), std::string::npos) << copyFull.output;  // not its banner
}

}  // namespace
}  // namespace trevik
