// What trevik-bench writes: the CD image at OUT replaces only a regular file
// (or nothing), whatever else stands there is named and left as it was,
// and the disk images of copy and format go to a folder of the bench's own,
// never to a name someone may have put a device or a pipe at.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "tests/support/open_watch.h"
#include "tests/support/pipe_watchdog.h"
#include "tests/support/test_support.h"

namespace trevik {
namespace {

namespace fs = std::filesystem;

// Runs trevik-bench with `arguments` in `folder`, after the shell commands
// `before` and in the shell's place (so $$ in `before` is the bench's
// process number), ended after a minute: a bench that waits on a pipe
// fails instead of holding the test run.
test::CommandOutcome RunBench(const std::string& folder, const std::string& arguments,
                              const std::string& before = "") {
  const std::string script = folder + "/run-bench.sh";
  std::ofstream(script) << before << "\nexec '" TREVIK_BENCH_PATH "' " << arguments << "\n";
  test::CommandOutcome outcome = test::RunShellCommand("cd '" + folder + "' && timeout 60 sh '" + script + "' 2>&1");
  fs::remove(script);
  return outcome;
}

// What an entry is, links not followed: its type and, for a device, its
// numbers.
struct Kind {
  mode_t type = 0;
  dev_t device = 0;
  bool operator==(const Kind&) const = default;
};
Kind KindAt(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return {};
  return {static_cast<mode_t>(st.st_mode & S_IFMT), S_ISCHR(st.st_mode) ? st.st_rdev : 0};
}

std::set<std::string> Listing(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) names.insert(entry.path().string());
  return names;
}

bool HoldsCdImage(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  char id[5] = {};
  in.seekg(16 * 2048 + 1);
  return in.read(id, 5) && std::string(id, 5) == "CD001";
}

// What stands at OUT before the bench runs.
enum class Stand {
  kNothing, kFile, kLinkToFile,  // an image takes their place
  kDevice, kLinkToDevice, kPipe, kLinkToPipe, kEmptyFolder, kFolderWithFiles,
};

struct IsoCase {
  Stand stand;
  const char* name;
  const char* reason;  // the refusal, or nullptr when the image is made
};

const IsoCase kIsoCases[] = {
    {Stand::kNothing, "Nothing", nullptr},
    {Stand::kFile, "File", nullptr},
    {Stand::kLinkToFile, "LinkToFile", nullptr},
    {Stand::kDevice, "Device", "a device, not a file"},
    {Stand::kLinkToDevice, "LinkToDevice", "a device, not a file"},
    {Stand::kPipe, "Pipe", "a pipe, not a file"},
    {Stand::kLinkToPipe, "LinkToPipe", "a pipe, not a file"},
    {Stand::kEmptyFolder, "EmptyFolder", "a folder, not a file"},
    {Stand::kFolderWithFiles, "FolderWithFiles", "a folder, not a file"},
};

std::string Name(const IsoCase& c) { return c.name; }
void PrintTo(const IsoCase& c, std::ostream* out) { *out << c.name; }

class BenchIsoOutput : public ::testing::TestWithParam<IsoCase> {};

TEST_P(BenchIsoOutput, ReplacesOnlyAFileAndNamesWhatElseStandsThere) {
  const IsoCase& c = GetParam();
  test::TempFolder folder;
  fs::create_directories(folder.File("tree/sub"));
  std::ofstream(folder.File("tree/sub/a.txt")) << "a file for the image\n";
  const std::string out = folder.File("out.iso");
  const std::string node = folder.File("node");  // what a link leads to
  switch (c.stand) {
    case Stand::kNothing: break;
    case Stand::kFile: std::ofstream(out) << "an older image"; break;
    case Stand::kLinkToFile:
      std::ofstream(node) << "an older image";
      fs::create_symlink(node, out);
      break;
    case Stand::kDevice:
    case Stand::kLinkToDevice:
      if (!test::MakeDeviceNode(c.stand == Stand::kDevice ? out : node))
        GTEST_SKIP() << "cannot make a device node here: " << std::strerror(errno);
      if (c.stand == Stand::kLinkToDevice) fs::create_symlink(node, out);
      break;
    case Stand::kPipe: ASSERT_TRUE(test::MakePipe(out)); break;
    case Stand::kLinkToPipe:
      ASSERT_TRUE(test::MakePipe(node));
      fs::create_symlink(node, out);
      break;
    case Stand::kEmptyFolder: fs::create_directory(out); break;
    case Stand::kFolderWithFiles:
      fs::create_directory(out);
      std::ofstream(out + "/kept.txt") << "kept";
      break;
  }
  const std::set<std::string> before = Listing(folder.path());
  const Kind outKind = KindAt(out), nodeKind = KindAt(node);

  const test::CommandOutcome run = RunBench(folder.path(), "iso tree out.iso --alone");
  if (c.reason) {
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find("iso: out.iso: " + std::string(c.reason)), std::string::npos) << run.output;
    EXPECT_EQ(KindAt(out), outKind);
    EXPECT_EQ(KindAt(node), nodeKind);
    EXPECT_EQ(Listing(folder.path()), before);  // nothing removed, nothing left behind
    return;
  }
  EXPECT_EQ(run.status, 0) << run.output;
  const std::string image = c.stand == Stand::kLinkToFile ? node : out;
  EXPECT_TRUE(HoldsCdImage(image));
  EXPECT_EQ(KindAt(out).type, c.stand == Stand::kLinkToFile ? S_IFLNK : S_IFREG);
  std::set<std::string> expected = before;
  expected.insert(out);
  EXPECT_EQ(Listing(folder.path()), expected);
}

INSTANTIATE_TEST_SUITE_P(EachStand, BenchIsoOutput, ::testing::ValuesIn(kIsoCases), test::CaseNamed{});

// Rounds timed side by side with genisoimage leave the image at OUT and
// nothing else.
TEST(BenchIsoOutput, RoundsLeaveOnlyTheImage) {
  test::TempFolder folder;
  fs::create_directories(folder.File("tree"));
  std::ofstream(folder.File("tree/a.txt")) << "a file for the image\n";
  const test::CommandOutcome run = RunBench(folder.path(), "iso tree out.iso --rounds 2");
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_TRUE(HoldsCdImage(folder.File("out.iso")));
  EXPECT_EQ(Listing(folder.path()),
            (std::set<std::string>{folder.File("tree"), folder.File("tree/a.txt"), folder.File("out.iso")}));
}

// The names the disk images once took in $TMPDIR ("NAME-PID.img") may be
// anything; a pipe or a link to a device there is never written to, waited
// on or removed.
TEST(BenchScratchImages, CopyAndFormatLeaveOtherNamesInTheTemporaryFolderAlone) {
  struct Case {
    const char* arguments;
    const char* pipeName;    // the shell's $$ becomes the bench's process number
    const char* deviceName;
  };
  const Case cases[] = {
      {"copy tree 64 32", "trevik-bench-copy-$$.img", "trevik-bench-mtools-$$.img"},
      {"format 1 32", "trevik-bench-format-$$.img", "trevik-bench-format-$$.img.mkfs"},
  };
  bool substituted = false;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    test::TempFolder folder, temporary;
    fs::create_directories(folder.File("tree"));
    std::ofstream(folder.File("tree/a.txt")) << "a file to copy\n";
    const std::string node = temporary.File("node");
    const bool device = test::MakeDeviceNode(node);
    if (!device) {
      ASSERT_TRUE(test::MakePipe(node));  // no device node can be made here: a pipe stands in
    }
    const std::string put = "export TMPDIR='" + temporary.path() + "'; mkfifo \"$TMPDIR/" + c.pipeName +
                            "\" && ln -s '" + node + "' \"$TMPDIR/" + c.deviceName + "\" || exit 9";
    const test::CommandOutcome run = RunBench(folder.path(), c.arguments, put);
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(Listing(temporary.path()).size(), 3u);  // the node, the pipe and the link; no image left
    EXPECT_EQ(KindAt(node).type, device ? S_IFCHR : S_IFIFO);
    for (const auto& entry : fs::directory_iterator(temporary.path())) {
      if (entry.path() == node) continue;
      EXPECT_TRUE(entry.is_symlink() || entry.is_fifo()) << entry.path();
    }
    substituted = substituted || !device;
  }
  if (substituted) GTEST_SKIP() << "cannot make a device node here (it takes root): a pipe stood in for it";
}

}  // namespace
}  // namespace trevik
