// A failed build reports failure, leaves no image and keeps an older one.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <functional>

#include "diskfmt/iso/iso_image_builder.h"
#include "diskfmt/iso/iso_image_output.h"
#include "diskfmt/iso/iso_plan.h"
#include "tests/iso/iso_test_support.h"
#include "tests/support/test_support.h"

namespace trevik::iso::test {
namespace {

// Counts only the direct entries of the folder, without recursing. The tests compare this count
// with the entries they made themselves, so a stray temporary image beside them raises it.
size_t EntriesIn(const std::string& folder) {
  size_t n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(folder)) ++n;
  return n;
}

TEST(IsoBuildFailure, FailuresLeaveTheOlderImageAndNoTemporaryFile) {
  trevik::test::TempFolder folder;
  std::string image = folder.File("old.iso");
  // A 4096-byte older image, saved byte for byte in `before`, so each failed build can be shown to
  // leave it untouched.
  MakeFile(image, 4096);
  auto before = ReadWholeFile(image);
  MakeFile(folder.File("src/big.bin"), 0);
  // Sets the file's length to 2^32 bytes without writing data, so a 4 GiB source costs no disk
  // space and the builder must refuse it by size.
  ASSERT_EQ(0, ::truncate(folder.File("src/big.bin").c_str(), off_t{1} << 32));  // sparse, 4 GiB
  struct Case {
    std::string source;
    const char* reason;
  } cases[] = {{folder.File("missing"), "cannot list the folder"},
               {"", "no source folder"},
               {folder.File("src"), "4 GiB"}};
  for (const Case& c : cases) {
    // A fresh capture per case, so the search below sees only the messages of this build.
    trevik::test::CapturedOutput captured;
    IsoBuildParams params{};
    // The parameters hold fixed-size char arrays; snprintf copies the path and always terminates
    // it. The empty source of the second case yields an empty array.
    std::snprintf(params.sourceFolder, sizeof params.sourceFolder, "%s", c.source.c_str());
    std::snprintf(params.imagePath, sizeof params.imagePath, "%s", image.c_str());
    // BuildIsoImage returns 0 for a failed build and 1 for a successful one, as the later tests
    // show.
    EXPECT_EQ(BuildIsoImage(params), 0) << c.source;
    EXPECT_NE(captured.debug.find(c.reason), std::string::npos) << captured.debug;
    EXPECT_EQ(ReadWholeFile(image), before);
    // The two entries are old.iso and the src folder made for big.bin; a leftover temporary image
    // would make three.
    EXPECT_EQ(EntriesIn(folder.path()), 2u) << "no temporary image left";
  }
}

TEST(IsoBuildFailure, UnwritableImagePlaceIsReported) {
  trevik::test::TempFolder folder;
  MakeFile(folder.File("src/a.txt"), 1);
  trevik::test::CapturedOutput captured;
  // The image's parent folders do not exist, so opening fails with the text of ENOENT appended to
  // the path.
  EXPECT_EQ(BuildIsoImage(folder.File("src").c_str(), folder.File("no/such/folder/x.iso").c_str(), ""), 0);
  EXPECT_EQ(captured.debug,
            "Problem opening the file " + folder.File("no/such/folder/x.iso") + ": No such file or directory\n");
  // An image path naming a folder cannot be replaced.
  MakeFolder(folder.File("taken.iso"));
  // The build must fail and leave the folder in place, not delete it to make room for the image.
  EXPECT_EQ(BuildIsoImage(folder.File("src").c_str(), folder.File("taken.iso").c_str(), ""), 0);
  EXPECT_TRUE(std::filesystem::is_directory(folder.File("taken.iso")));
  // Two entries (src and taken.iso), so the failed build left no temporary file behind.
  EXPECT_EQ(EntriesIn(folder.path()), 2u);
}

// A build killed mid-write leaves its temporary file; the next build of
// that image removes it (and those of every other build no longer
// running), while the temporary of a build that still runs stays.
TEST(IsoBuildFailure, TheTemporaryOfAKilledBuildGoesAtTheNextBuild) {
  trevik::test::TempFolder folder;
  MakeFile(folder.File("src/a.txt"), 3000);
  const std::string image = folder.File("out.iso");
  // Three rounds, each in a forked child that opens an image output, writes 1 MiB of zeros and is
  // then killed. SIGKILL runs no destructors, so the child's temporary file stays on disk.
  for (int killed = 0; killed < 3; ++killed) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ImageOutput out;
      std::string error;
      // The kill happens only if every step succeeded; any failure exits with 1, which the
      // WIFSIGNALED check below then reports.
      if (out.Open(image, error) && out.WriteZeros(1 << 20, error) && out.Write("", 0, error)) ::raise(SIGKILL);
      ::_exit(1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  }
  // Each killed build removed the one killed before it; the last one's stays.
  EXPECT_EQ(EntriesIn(folder.path()), 2u);
  // The temporary name built with the parent of this test process: a process that is alive, so the
  // next build must treat this file as belonging to a running build and keep it.
  const std::string running = image + ".tmp-" + std::to_string(::getppid()) + "-1";
  MakeFile(running, 1);
  trevik::test::CapturedOutput captured;
  // A successful build returns 1; the captured messages are printed if it does not.
  EXPECT_EQ(BuildIsoImage(folder.File("src").c_str(), image.c_str(), ""), 1) << captured.debug;
  std::vector<std::string> left;
  for (const auto& e : std::filesystem::directory_iterator(folder.path())) left.push_back(e.path().string());
  std::sort(left.begin(), left.end());
  // Sorted paths: the new image, the running build's temporary and src. The killed build's
  // temporary is gone.
  EXPECT_EQ(left, (std::vector<std::string>{image, running, folder.File("src")}));
}

// An image path that leads to a device or a pipe is refused by name: the
// node stays; a link to a file has that file replaced and stays a link.
TEST(IsoBuildFailure, AnImagePlaceThatIsNoFileIsRefusedAndALinkKept) {
  trevik::test::TempFolder folder;
  MakeFile(folder.File("src/a.txt"), 10);
  // The link to this pipe is the image path, so refusing the build must not depend on the path
  // itself being a special node.
  ASSERT_EQ(::mkfifo(folder.File("pipe").c_str(), 0600), 0);
  ::symlink(folder.File("pipe").c_str(), folder.File("to-pipe.iso").c_str());
  trevik::test::CapturedOutput captured;
  // The message names the link path given to the builder, not the pipe it leads to.
  EXPECT_EQ(BuildIsoImage(folder.File("src").c_str(), folder.File("to-pipe.iso").c_str(), ""), 0);
  EXPECT_EQ(captured.debug, "Problem opening the file " + folder.File("to-pipe.iso") + ": a pipe, not a file\n");
  struct stat st {};
  // lstat checks the pipe node itself, showing it was neither replaced nor removed.
  ASSERT_EQ(::lstat(folder.File("pipe").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));

  MakeFile(folder.File("real.iso"), 1);
  ::symlink("real.iso", folder.File("link.iso").c_str());
  EXPECT_EQ(BuildIsoImage(folder.File("src").c_str(), folder.File("link.iso").c_str(), ""), 1);
  EXPECT_TRUE(std::filesystem::is_symlink(folder.File("link.iso")));
  // The 1-byte target grew, so the image was written into the file the link names, while the link
  // itself stayed a link.
  EXPECT_GT(std::filesystem::file_size(folder.File("real.iso")), 1u);
}

TEST(IsoBuildFailure, FileThatChangesSizeAfterPlanningFailsTheBuild) {
  trevik::test::TempFolder folder;
  MakeFile(folder.File("a.bin"), 5000);
  struct stat walked {};
  ASSERT_EQ(::stat(folder.File("a.bin").c_str(), &walked), 0);
  // The device and inode seen at planning time; AppendFiles checks each file against its planned
  // size and identity.
  const FileIdentity a{walked.st_dev, walked.st_ino};
  std::string error;
  {
    ImageOutput out;
    ASSERT_TRUE(out.Open(folder.File("x.iso"), error)) << error;
    // The planned 6000 bytes differ from the 5000 on disk, so appending must fail with a message
    // containing "changed".
    EXPECT_FALSE(out.AppendFiles({{folder.File("a.bin"), 6000, a}}, error));
    EXPECT_NE(error.find("changed"), std::string::npos) << error;
    error.clear();
    // The first file matches its plan, so the failure comes from the second, which does not exist
    // and has an empty identity.
    EXPECT_FALSE(out.AppendFiles({{folder.File("a.bin"), 5000, a}, {folder.File("gone.bin"), 1, {}}}, error));
    EXPECT_NE(error.find("cannot open " + folder.File("gone.bin")), std::string::npos) << error;
  }
  // Leaving the scope destroys the output without committing it; only a.bin remains, so neither
  // x.iso nor a temporary is left.
  EXPECT_EQ(EntriesIn(folder.path()), 1u) << "the uncommitted image is removed";
}

// What the image cannot take refuses the build, named with its path; no
// image is left.
TEST(IsoBuildFailure, WhatCannotBeImagedRefusesTheBuild) {
  struct Case {
    const char* title;
    std::function<void(const std::string& source)> make;
    const char* named;
    const char* reason;
  };
  // Four trees the image cannot take: a dangling link, a link back to its own folder, a pipe and a
  // link to a character device. `named` is the offending path relative to the source folder.
  const Case cases[] = {
      {"a link to nothing", [](const auto& s) { ASSERT_EQ(0, ::symlink("gone.txt", (s + "/sub/dangling").c_str())); },
       "/sub/dangling", "does not exist"},
      {"a link to its folder", [](const auto& s) { ASSERT_EQ(0, ::symlink(".", (s + "/loop").c_str())); }, "/loop",
       "loop"},
      {"a pipe", [](const auto& s) { ASSERT_EQ(0, ::mkfifo((s + "/sub/pipe").c_str(), 0600)); }, "/sub/pipe", "pipe"},
      {"a link to a device", [](const auto& s) { ASSERT_EQ(0, ::symlink("/dev/zero", (s + "/zero").c_str())); },
       "/zero", "symbolic link to a device"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    // A fresh folder per case, so one case's node cannot affect the next.
    trevik::test::TempFolder folder;
    std::string source = folder.File("src");
    // Regular files at the top and in sub, so the only thing the build can refuse is the node the
    // case adds.
    MakeFile(source + "/real.txt", 3);
    MakeFile(source + "/sub/inner.txt", 4);
    c.make(source);
    trevik::test::CapturedOutput captured;
    EXPECT_EQ(BuildIsoImage(source.c_str(), folder.File("x.iso").c_str(), "v"), 0);
    // The message must hold the full path of the offending node, that is, the source folder
    // followed by `named`.
    EXPECT_NE(captured.debug.find(source + c.named), std::string::npos) << captured.debug;
    EXPECT_NE(captured.debug.find(c.reason), std::string::npos) << captured.debug;
    EXPECT_FALSE(std::filesystem::exists(folder.File("x.iso")));
  }
}

TEST(IsoBuildFailure, MoreFoldersThanThePathTablesCanNumberFail) {
  // With the root, kMaxDirectories - 1 subfolders make exactly kMaxDirectories directories, which
  // must plan; one more subfolder must fail.
  for (uint32_t subfolders : {kMaxDirectories - 1, kMaxDirectories}) {
    SourceNode root;
    root.isDirectory = true;
    // The tree is built in memory, so only the planner is run and no folders are made on disk.
    root.children.resize(subfolders);
    for (uint32_t i = 0; i < subfolders; ++i) {
      // Adding 100000 to i gives each subfolder a distinct name, so name clashes play no part in
      // the planning.
      root.children[i].name = "d" + std::to_string(100000 + i);
      root.children[i].isDirectory = true;
    }
    IsoImagePlan plan;
    std::string error;
    bool planned = PlanIsoImage(root, "/nowhere", "v", plan, error);
    EXPECT_EQ(planned, subfolders < kMaxDirectories) << subfolders;
    if (!planned) {
      EXPECT_NE(error.find("too many folders"), std::string::npos) << error;
    }
  }
}

}  // namespace
}  // namespace trevik::iso::test
