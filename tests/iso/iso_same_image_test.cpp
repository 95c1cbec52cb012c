// The image of a fixed tree at a fixed build time is the same, byte for
// byte, as the builder has always made it: a change in how the file data
// reach the image must not change one byte of it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "diskfmt/iso/iso_image_builder.h"
#include "tests/iso/iso_test_support.h"
#include "tests/support/test_support.h"

namespace trevik::iso::test {
namespace {

constexpr uint64_t kMiB = uint64_t{1} << 20;

// Writes `size` bytes at `offset` of `path` with a pattern that depends on
// the file's name inside the tree only, so the tree is the same wherever it
// is made.
void WritePattern(const std::string& path, const std::string& name, uint64_t offset, uint64_t size) {
  uint32_t seed = 2166136261u;
  for (unsigned char c : name) seed = (seed ^ c) * 16777619u;
  std::vector<char> block(size_t{65536});
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0) << path;
  for (uint64_t done = 0; done < size;) {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(size - done, block.size()));
    for (size_t i = 0; i < n; ++i) block[i] = static_cast<char>(((offset + done + i) * 131 + seed) >> 3);
    ASSERT_EQ(::pwrite(fd, block.data(), n, static_cast<off_t>(offset + done)), static_cast<ssize_t>(n));
    done += n;
  }
  ::close(fd);
}

struct FixedFile {
  std::string name;
  uint64_t size;
};

// Sizes around sector and buffer bounds, names of both trees' rules, a
// folder over one sector, an empty folder, and files reached through links.
void MakeFixedTree(const std::string& root) {
  std::vector<FixedFile> files = {{"readme.txt", 5},
                                  {"notes", 0},
                                  {"Sub Folder/exactly-2048.bin", 2048},
                                  {"Sub Folder/one-over-2048.bin", 2049},
                                  {"Sub Folder/deeper/\xc3\xa9t\xc3\xa9 \xe4\xb8\xad.txt", 300},
                                  {"big/dense.bin", 2 * kMiB + 1001},
                                  {"big/just-under-a-sector.bin", 2047}};
  for (int i = 0; i < 40; ++i) files.push_back({"many/file-with-a-long-name-" + std::to_string(100 + i) + ".dat", 97u * i});
  for (const FixedFile& file : files) {
    MakeFolder(std::filesystem::path(root + "/" + file.name).parent_path());
    WritePattern(root + "/" + file.name, file.name, 0, file.size);
  }
  // Larger than any buffer of the builder, with holes between its pieces.
  const std::string sparse = root + "/big/sparse.bin";
  WritePattern(sparse, "big/sparse.bin", 0, 5000);
  WritePattern(sparse, "big/sparse.bin", 4 * kMiB + 17, 70000);
  ASSERT_EQ(::truncate(sparse.c_str(), static_cast<off_t>(9 * kMiB + 3)), 0);
  WritePattern(sparse, "big/sparse.bin", 9 * kMiB - 100, 103);
  MakeFolder(root + "/empty");
  ASSERT_EQ(::symlink("readme.txt", (root + "/link.txt").c_str()), 0);
  ASSERT_EQ(::symlink("dense.bin", (root + "/big/link-to-dense.bin").c_str()), 0);
}

class FixedZone {
 public:
  FixedZone() {
    if (const char* tz = std::getenv("TZ")) saved_ = tz;
    ::setenv("TZ", "UTC0", 1);
    ::tzset();
  }
  ~FixedZone() {
    if (saved_.empty())
      ::unsetenv("TZ");
    else
      ::setenv("TZ", saved_.c_str(), 1);
    ::tzset();
  }

 private:
  std::string saved_;
};

TEST(IsoSameImage, AFixedTreeGivesTheImageItAlwaysGave) {
  trevik::test::TempFolder folder;
  MakeFixedTree(folder.File("src"));
  FixedZone utc;
  const time_t buildTime = 1715000000;  // 2024-05-06 12:53:20 UTC
  const IsoBuildResult result = BuildIsoImageFile(folder.File("src"), folder.File("out.iso"), "Golden", buildTime);
  ASSERT_TRUE(result.ok) << result.error;
  EXPECT_EQ(std::filesystem::file_size(folder.File("out.iso")), 14159872u);
  const ShellResult sum = RunShell("sha256sum " + Quote(folder.File("out.iso")));
  ASSERT_EQ(sum.status, 0) << sum.output;
  EXPECT_EQ(sum.output.substr(0, 64), "370e866c0a5de4f92fd1cc4f70769190384e40e674f1a18317ca775c4a19dc22");
}

}  // namespace
}  // namespace trevik::iso::test
