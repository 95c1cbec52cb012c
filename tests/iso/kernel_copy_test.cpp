// The kernel's copy of file data, both ways, within one file system and
// across two: what it copies, where it leaves both files, and a source that
// ends early.
#include "diskfmt/iso/kernel_copy.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <vector>

#include "tests/iso/iso_test_support.h"
#include "tests/support/test_support.h"

namespace trevik::iso::test {
namespace {

constexpr uint64_t kMiB = uint64_t{1} << 20;

struct CopyCase {
  KernelCopy::Way way;
  bool otherFileSystem;  // the source in memory, the target in the temporary folder
  uint64_t asked;        // bytes asked for; the source holds kHeld after its start
};
// 3 MiB + 5 is not a multiple of 4096, so the last piece of a copy is partial.
constexpr uint64_t kHeld = 3 * kMiB + 5;
// Nonzero starts show that the copy works from both descriptors' current positions, not from
// offset 0.
constexpr off_t kSourceStart = 1000, kTargetStart = 777;

std::string Name(const CopyCase& c) {
  return trevik::test::CaseName({c.way == KernelCopy::Way::kSplice ? "splice" : "copy_file_range",
                                 c.otherFileSystem ? "across" : "within", c.asked > kHeld ? "beyond" : "all"});
}

void PrintTo(const CopyCase& c, std::ostream* out) { *out << Name(c); }

class KernelCopyWays : public ::testing::TestWithParam<CopyCase> {};

TEST_P(KernelCopyWays, CopiesFromBothPositionsOn) {
  const CopyCase& c = GetParam();
  trevik::test::TempFolder folder;
  std::vector<uint8_t> data(kSourceStart + kHeld);
  // The byte pattern changes with position, so a copy shifted by any offset would not match.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 13 + (i >> 11));
  // A memfd lives in memory, so copying from it to the temporary folder crosses file systems.
  const int in = c.otherFileSystem ? ::memfd_create("source", MFD_CLOEXEC)
                                   : ::open(folder.File("in").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  const int out = ::open(folder.File("out").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(in, 0);
  ASSERT_GE(out, 0);
  ASSERT_EQ(::write(in, data.data(), data.size()), static_cast<ssize_t>(data.size()));
  ASSERT_EQ(::lseek(in, kSourceStart, SEEK_SET), kSourceStart);
  ASSERT_EQ(::write(out, data.data(), kTargetStart), kTargetStart);

  KernelCopy copy(c.way);
  uint64_t copied = 0;
  const KernelCopy::Outcome outcome = copy.Copy(in, out, c.asked, &copied);
  // Asking for 4096 bytes more than the source holds must end with kEnded and kHeld bytes copied.
  EXPECT_EQ(outcome, c.asked > kHeld ? KernelCopy::Outcome::kEnded : KernelCopy::Outcome::kCopied);
  const uint64_t expected = std::min(c.asked, kHeld);
  EXPECT_EQ(copied, expected);
  EXPECT_EQ(::lseek(in, 0, SEEK_CUR), kSourceStart + static_cast<off_t>(expected));
  EXPECT_EQ(::lseek(out, 0, SEEK_CUR), kTargetStart + static_cast<off_t>(expected));
  ::close(in);
  ::close(out);
  std::vector<uint8_t> want(data.begin(), data.begin() + kTargetStart);
  // The expected output is the first 777 bytes of data followed by the copied bytes, starting at
  // data[1000].
  want.insert(want.end(), data.begin() + kSourceStart, data.begin() + kSourceStart + static_cast<long>(expected));
  EXPECT_TRUE(ReadWholeFile(folder.File("out")) == want);
}

std::vector<CopyCase> Cases() {
  std::vector<CopyCase> cases;
  // 2 ways × 2 placements × 2 sizes make 8 cases.
  for (KernelCopy::Way way : {KernelCopy::Way::kCopyFileRange, KernelCopy::Way::kSplice})
    for (bool other : {false, true})
      for (uint64_t asked : {kHeld, kHeld + 4096}) cases.push_back({way, other, asked});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Ways, KernelCopyWays, ::testing::ValuesIn(Cases()), trevik::test::CaseNamed{});

}  // namespace
}  // namespace trevik::iso::test
