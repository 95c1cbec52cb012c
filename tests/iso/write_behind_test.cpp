// Buffers written behind the caller: in the order handed over, whole, and a
// write that fails ends the writing with its reason instead of being lost.
#include "diskfmt/iso/write_behind.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>

#include "tests/iso/iso_test_support.h"
#include "tests/support/test_support.h"

namespace trevik::iso::test {
namespace {

TEST(WriteBehind, WritesWhatIsHandedOverInOrder) {
  trevik::test::TempFolder folder;
  const int fd = ::open(folder.File("out").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  std::vector<uint8_t> expected;
  {
    WriteBehind writer(fd, folder.File("out"));
    std::string error;
    // Full buffers, a partial one and an empty hand-over between them.
    for (size_t used : {WriteBehind::kBufferSize, size_t{5000}, size_t{0}, WriteBehind::kBufferSize, size_t{1}}) {
      for (size_t i = 0; i < used; ++i) writer.Buffer()[i] = static_cast<uint8_t>(expected.size() + i * 7);
      expected.insert(expected.end(), writer.Buffer(), writer.Buffer() + used);
      ASSERT_TRUE(writer.Hand(used, error)) << error;
    }
    ASSERT_TRUE(writer.Drain(error)) << error;
  }
  ::close(fd);
  EXPECT_TRUE(ReadWholeFile(folder.File("out")) == expected);
}

TEST(WriteBehind, AFailedWriteIsReportedAtTheNextHandOverAndDrain) {
  const int fd = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  WriteBehind writer(fd, "/dev/full");
  std::string error;
  std::memset(writer.Buffer(), 1, 4096);
  ASSERT_TRUE(writer.Hand(4096, error)) << "the first buffer is only handed over";
  EXPECT_FALSE(writer.Hand(4096, error));
  EXPECT_EQ(error, "cannot write the image /dev/full: No space left on device");
  error.clear();
  EXPECT_FALSE(writer.Drain(error));
  EXPECT_EQ(error, "cannot write the image /dev/full: No space left on device");
  ::close(fd);
}

}  // namespace
}  // namespace trevik::iso::test
