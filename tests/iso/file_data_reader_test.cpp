// The reader of an image's file data hands out every file once, in order,
// each zero-padded to whole sectors, whatever the sizes of its buffers.
#include "diskfmt/iso/file_data_reader.h"

#include <gtest/gtest.h>

#include "tests/iso/iso_test_support.h"
#include "tests/support/test_support.h"

namespace trevik::iso::test {
namespace {

constexpr uint64_t kMiB = uint64_t{1} << 20;

TEST(FileDataReader, HandsOutEveryFilePaddedInOrder) {
  trevik::test::TempFolder folder;
  // Sizes around sector and buffer bounds, and empty files between them.
  const uint64_t sizes[] = {0, 1, 2048, 2049, 8 * kMiB - 1, 0, 8 * kMiB, 8 * kMiB + 1, 3 * kMiB + 7, 17 * kMiB};
  std::vector<DataFile> files;
  std::vector<uint8_t> expected;
  for (size_t i = 0; i < std::size(sizes); ++i) {
    std::string path = folder.File("f" + std::to_string(i));
    MakeFile(path, sizes[i]);
    files.push_back({path, sizes[i]});
    std::vector<uint8_t> bytes = ReadWholeFile(path);
    bytes.resize((bytes.size() + 2047) / 2048 * 2048, 0);
    expected.insert(expected.end(), bytes.begin(), bytes.end());
  }
  FileDataReader reader(files);
  std::vector<uint8_t> got;
  const uint8_t* data = nullptr;
  size_t size = 0;
  std::string error;
  while (reader.Next(&data, &size, error)) got.insert(got.end(), data, data + size);
  EXPECT_EQ(error, "");
  ASSERT_EQ(got.size(), expected.size());
  EXPECT_TRUE(got == expected);
}

TEST(FileDataReader, AFileThatIsGoneEndsTheDataWithItsName) {
  trevik::test::TempFolder folder;
  MakeFile(folder.File("a"), 9 * kMiB);
  FileDataReader reader({{folder.File("a"), 9 * kMiB}, {folder.File("gone"), 5}, {folder.File("a"), 9 * kMiB}});
  const uint8_t* data = nullptr;
  size_t size = 0, total = 0;
  std::string error;
  while (reader.Next(&data, &size, error)) total += size;
  EXPECT_EQ(error.find("cannot open " + folder.File("gone")), 0u) << error;
  EXPECT_LE(total, 9 * kMiB + 2048);
}

TEST(FileDataReader, StopsWhenTheWriterGivesUp) {
  trevik::test::TempFolder folder;
  MakeFile(folder.File("a"), 40 * kMiB);
  FileDataReader reader({{folder.File("a"), 40 * kMiB}});
  const uint8_t* data = nullptr;
  size_t size = 0;
  std::string error;
  ASSERT_TRUE(reader.Next(&data, &size, error));
  // Leaving the scope with the ring full joins the reader.
}

}  // namespace
}  // namespace trevik::iso::test
