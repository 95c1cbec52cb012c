// The file data of an image: every file once, in order, each zero-padded to
// whole sectors, whether the kernel copies it or it is read; a file that is
// not the one the walk saw is refused by name and never waited on.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "diskfmt/iso/iso_image_output.h"
#include "tests/iso/iso_test_support.h"
#include "tests/support/pipe_watchdog.h"
#include "tests/support/test_support.h"

namespace trevik::iso::test {
namespace {

constexpr uint64_t kMiB = uint64_t{1} << 20;

// The file at `path` as a walk of its folder sees it, links followed.
DataFile Listed(const std::string& path, uint64_t size) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return {path, size, {st.st_dev, st.st_ino}};
}

std::vector<uint8_t> Padded(std::vector<uint8_t> bytes) {
  bytes.resize((bytes.size() + 2047) / 2048 * 2048, 0);
  return bytes;
}

// Appends the files to a new image at `image`; the error, empty when the
// image was committed.
std::string Append(const std::string& image, const std::vector<DataFile>& files) {
  ImageOutput out;
  std::string error;
  if (out.Open(image, error) && out.AppendFiles(files, error) && out.Commit(error)) return "";
  return error.empty() ? "failed without a reason" : error;
}

TEST(ImageFileData, EveryFileOncePaddedInOrder) {
  trevik::test::TempFolder folder;
  // Sizes around sector bounds, the size from which the kernel copies, the
  // output buffer's size, and empty files between them.
  const uint64_t sizes[] = {0, 1, 2047, 2048, 2049, kMiB - 1, 0, kMiB, kMiB + 1, 3 * kMiB + 7, 8 * kMiB + 1, 5};
  std::vector<DataFile> files;
  std::vector<uint8_t> expected;
  for (size_t i = 0; i < std::size(sizes); ++i) {
    std::string path = folder.File("f" + std::to_string(i));
    MakeFile(path, sizes[i]);
    files.push_back(Listed(path, sizes[i]));
    std::vector<uint8_t> bytes = Padded(ReadWholeFile(path));
    expected.insert(expected.end(), bytes.begin(), bytes.end());
  }
  ASSERT_EQ(Append(folder.File("x.iso"), files), "");
  const std::vector<uint8_t> got = ReadWholeFile(folder.File("x.iso"));
  ASSERT_EQ(got.size(), expected.size());
  EXPECT_TRUE(got == expected);
}

// A file of another file system than the image's (one in memory, reached
// through a link) is copied as well.
TEST(ImageFileData, AFileOfAnotherFileSystemIsCopied) {
  trevik::test::TempFolder folder;
  const int memory = ::memfd_create("source", MFD_CLOEXEC);
  ASSERT_GE(memory, 0);
  std::vector<uint8_t> data(3 * kMiB + 999);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7 + (i >> 12));
  ASSERT_EQ(::write(memory, data.data(), data.size()), static_cast<ssize_t>(data.size()));
  const std::string path = "/proc/self/fd/" + std::to_string(memory);
  EXPECT_EQ(Append(folder.File("x.iso"), {Listed(path, data.size()), Listed(path, data.size())}), "");
  ::close(memory);
  std::vector<uint8_t> expected = Padded(data);
  expected.insert(expected.end(), expected.begin(), expected.end());
  EXPECT_TRUE(ReadWholeFile(folder.File("x.iso")) == expected);
}

TEST(ImageFileData, AFileThatIsGoneOrResizedFailsWithItsName) {
  trevik::test::TempFolder folder;
  MakeFile(folder.File("a"), 2 * kMiB);
  MakeFile(folder.File("b"), 5000);
  const DataFile a = Listed(folder.File("a"), 2 * kMiB), b = Listed(folder.File("b"), 5000);
  struct Case {
    std::vector<DataFile> files;
    std::string error;
  } cases[] = {
      {{a, {folder.File("gone"), 5, {}}, a}, "cannot open " + folder.File("gone") + ": no such file"},
      {{b, {a.path, a.size + 1, a.identity}}, "file changed while the image was built: " + a.path},
      {{{b.path, 4999, b.identity}}, "file changed while the image was built: " + b.path},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Append(folder.File("x.iso"), c.files), c.error);
    EXPECT_FALSE(std::filesystem::exists(folder.File("x.iso")));
  }
}

// What stands in a file's place since the walk saw it is refused with the
// file's path, and neither a pipe nor a device there is waited on or read,
// whether the file would have been read or copied by the kernel.
TEST(ImageFileData, AFileSwappedAfterTheWalkIsRefused) {
  struct Swap {
    const char* title;
    std::function<void(const std::string& path)> put;
    const char* reason;
  };
  const Swap swaps[] = {
      {"a pipe", [](const std::string& p) { ASSERT_TRUE(trevik::test::MakePipe(p)); }, "a pipe, not a file"},
      {"a link to a pipe",
       [](const std::string& p) {
         ASSERT_TRUE(trevik::test::MakePipe(p + ".pipe"));
         ASSERT_EQ(::symlink((p + ".pipe").c_str(), p.c_str()), 0);
       },
       "a pipe, not a file"},
      {"a link to a device", [](const std::string& p) { ASSERT_EQ(::symlink("/dev/zero", p.c_str()), 0); },
       "a device, not a file"},
      {"another file of the same size", [](const std::string& p) { MakeFile(p, 3 * kMiB); },
       "another file stands there since its folder was listed"},
      {"a link to another file",
       [](const std::string& p) {
         MakeFile(p + ".other", 3 * kMiB);
         ASSERT_EQ(::symlink((p + ".other").c_str(), p.c_str()), 0);
       },
       "another file stands there since its folder was listed"},
  };
  for (const Swap& swap : swaps) {
    for (uint64_t size : {uint64_t{3000}, 3 * kMiB}) {
      SCOPED_TRACE(std::string(swap.title) + ", " + std::to_string(size) + " bytes");
      trevik::test::TempFolder folder;
      const std::string path = folder.File("swapped.bin");
      MakeFile(folder.File("before.bin"), 4000);
      MakeFile(path, size);
      const std::vector<DataFile> files = {Listed(folder.File("before.bin"), 4000), Listed(path, size)};
      ASSERT_EQ(::rename(path.c_str(), folder.File("walked.bin").c_str()), 0);  // keeps the walked inode alive
      swap.put(path);
      std::string error;
      const bool ended = trevik::test::EndsWithoutWaitingOnPipe(
          std::filesystem::exists(path + ".pipe") ? path + ".pipe" : path,
          [&] { error = Append(folder.File("x.iso"), files); });
      EXPECT_TRUE(ended) << "waited on the pipe";
      EXPECT_EQ(error, "file changed while the image was built: " + path + ": " + swap.reason);
      EXPECT_FALSE(std::filesystem::exists(folder.File("x.iso")));
    }
  }
}

}  // namespace
}  // namespace trevik::iso::test
