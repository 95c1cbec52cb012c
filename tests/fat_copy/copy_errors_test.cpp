// The copier's refusals and limits: unusable boot sectors, a full volume, a
// full root, names and files it cannot store, the stop flag and a failed
// command.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>

#include "devlink/device_record.h"
#include "devlink/stop_flag.h"
#include "diskfmt/copy/fat_copier.h"
#include "diskfmt/fat/fat_layout.h"
#include "diskfmt/sector_device.h"
#include "tests/fat_copy/fat_tools.h"
#include "tests/support/test_support.h"

namespace trevik {
namespace {

namespace fs = std::filesystem;
using test::Tree;

// An image device that counts writes and can be told to act after a number
// of them.
class WatchedDevice : public SectorDevice {
 public:
  explicit WatchedDevice(const std::string& path) : image_(path) {}
  uint32_t SectorSize() const override { return image_.SectorSize(); }
  uint64_t SectorCount() const override { return image_.SectorCount(); }
  bool Read(uint64_t lba, uint32_t count, void* buffer) override {
    ++reads;
    return image_.Read(lba, count, buffer);
  }
  // The stopped check comes before the counter and the fail check after it, so a refused write is
  // still counted; with failAfter 3, writes 1 to 3 land and the fourth returns false with writes
  // at 4.
  bool Write(uint64_t lba, uint32_t count, const void* buffer) override {
    if (StopRequested()) ++writesWhileStopped;
    ++writes;
    // A negative failAfter never fails. Once the count passes it, every later write fails without
    // touching the image.
    if (failAfter >= 0 && writes > failAfter) return false;
    bool ok = image_.Write(lba, count, buffer);
    // The flag goes up only after the stopAfter-th write has reached the image. The value -1 never
    // matches, because the count is at least 1 here.
    if (writes == stopAfter) g_stopFlag = 1;
    return ok;
  }
  int reads = 0;
  int writes = 0;
  int writesWhileStopped = 0;
  int stopAfter = -1;
  int failAfter = -1;

 private:
  ImageFileSectorDevice image_;
};

// Sized by file_size, so the whole image can be compared byte for byte before and after a copy.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string data(fs::file_size(path), '\0');
  in.read(data.data(), static_cast<std::streamsize>(data.size()));
  return data;
}

class CopyErrorsTest : public ::testing::Test {
 protected:
  // Each test starts with an empty source folder and an existing, empty image file.
  void SetUp() override {
    image_ = tmp_.File("disk.img");
    source_ = tmp_.File("source");
    fs::create_directories(source_);
    std::ofstream touch(image_);
  }
  // g_stopFlag is global, and a test that raises it would otherwise stop every copy in the tests
  // after it.
  void TearDown() override { g_stopFlag = 0; }

  // Formats the image with mkfs.fat and copies the source into it.
  uint32_t Copy(uint64_t sectors, const std::string& mkfs, std::function<void(WatchedDevice&)> setup = {}) {
    EXPECT_TRUE(test::MakeFatImage(image_, sectors, 0, sectors, mkfs));
    return CopyOnly(setup);
  }
  // Copies into the image as it stands, without formatting it again, so a corrupted boot sector or
  // a half-filled volume from the test is what the copier meets. The result is the record's error
  // code.
  uint32_t CopyOnly(std::function<void(WatchedDevice&)> setup = {}, const std::string& list = "",
                    uint16_t mode = kCopyWholeFolder) {
    WatchedDevice device(image_);
    if (setup) setup(device);
    DeviceRecord record;
    uint64_t copied = 0;
    CopyFilesToFatPartition(device, mode, 0, {&copied, 0}, source_, list, &record);
    // The device ends with this call, so its counters are kept in last_ through Counts'
    // assignment.
    last_ = device;
    return record.Errors();
  }
  // Each call checks the volume with fsck.fat and copies it out into a new folder, out1, out2 and
  // so on, so repeated calls in one test do not mix their files.
  Tree CopiedBack() {
    std::string report;
    EXPECT_TRUE(test::FsckClean(image_, 0, &report)) << report;
    std::string out = tmp_.File("out" + std::to_string(++outs_));
    fs::create_directories(out);
    EXPECT_TRUE(test::CopyOut(image_, 0, out));
    return test::AsMtoolsShows(test::ReadTree(out));
  }

  test::TempFolder tmp_;
  std::string image_, source_;
  struct Counts {
    int reads = 0, writes = 0, writesWhileStopped = 0;
    Counts& operator=(const WatchedDevice& d) {
      reads = d.reads;
      writes = d.writes;
      writesWhileStopped = d.writesWhileStopped;
      return *this;
    }
  } last_;
  int outs_ = 0;
};

TEST_F(CopyErrorsTest, BootSectorValuesAreCheckedBeforeUse) {
  test::WriteTree(source_, {{"a.txt", "a"}});
  // Offsets are boot sector fields: 11 bytes per sector, 13 sectors per cluster, 14 reserved
  // sectors, 16 FAT count, 17 root entries, 19 16-bit total sectors and 22 sectors per FAT, all
  // little-endian, so {0x2C, 0x01} is 300.
  struct Corruption {
    const char* what;
    size_t offset;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"bytes per sector 0", 11, {0, 0}},    {"bytes per sector 300", 11, {0x2C, 0x01}},
      {"sectors per cluster 0", 13, {0}},    {"sectors per cluster 3", 13, {3}},
      {"reserved sectors 0", 14, {0, 0}},    {"no FAT", 16, {0}},
      {"root entries 0", 17, {0, 0}},        {"sectors per FAT 0", 22, {0, 0}},
      {"FAT too small", 22, {1, 0}},         {"total sectors 0", 19, {0, 0}},
      {"volume beyond the disk", 19, {0xFF, 0xFF}},
  };
  // Each case formats a fresh image before breaking one field, so no case sees another's damage.
  for (const Corruption& c : cases) {
    ASSERT_TRUE(test::MakeFatImage(image_, 8192, 0, 8192, "-F 12"));
    {
      std::fstream f(image_, std::ios::in | std::ios::out | std::ios::binary);
      f.seekp(static_cast<std::streamoff>(c.offset));
      f.write(reinterpret_cast<const char*>(c.bytes.data()), static_cast<std::streamsize>(c.bytes.size()));
    }
    // Total sectors 0xFFFF is 65535, far more than the 8000 sectors the file is cut down to.
    if (std::string(c.what) == "volume beyond the disk") fs::resize_file(image_, 8000 * 512);
    // Reads are allowed, but the copy must send no write and leave every byte as it was.
    std::string before = ReadFile(image_);
    EXPECT_EQ(CopyOnly(), DEVERR_DISK_FORMAT) << c.what;
    EXPECT_EQ(last_.writes, 0) << c.what;
    EXPECT_EQ(ReadFile(image_), before) << c.what;
  }
}

TEST_F(CopyErrorsTest, Fat32RootClusterOutsideTheVolumeIsRefused) {
  test::WriteTree(source_, {{"a.txt", "a"}});
  ASSERT_TRUE(test::MakeFatImage(image_, 90000, 0, 90000, "-F 32 -s 1"));
  {
    std::fstream f(image_, std::ios::in | std::ios::out | std::ios::binary);
    // Offset 44 of a FAT32 boot sector holds the root directory's first cluster; 0x00FFFFFF lies
    // far beyond the clusters of a 90000-sector volume.
    f.seekp(44);
    uint32_t cluster = 0x00FFFFFF;
    f.write(reinterpret_cast<const char*>(&cluster), 4);
  }
  EXPECT_EQ(CopyOnly(), DEVERR_DISK_FORMAT);
  EXPECT_EQ(last_.writes, 0);
}

// A reformatted disk may declare FATs far larger than its clusters need: the
// copy takes memory for the entries its clusters have, not for the 16 GB of
// FAT the boot sector claims, and copies as usual.
TEST_F(CopyErrorsTest, AFatLargerThanItsClustersNeedIsReadOnlyAsFarAsItsClusters) {
  test::WriteTree(source_, {{"a.txt", "a"}});
  ASSERT_TRUE(test::MakeFatImage(image_, 90000, 0, 90000, "-F 32 -s 1"));
  constexpr uint32_t kTotal = uint32_t{1} << 27;      // 64 GB of 512-byte sectors
  constexpr uint32_t kPerFat = uint32_t{1} << 25;     // 16 GB per FAT
  constexpr uint8_t kSectorsPerCluster = 64;          // about a million clusters
  {
    std::fstream f(image_, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(13);
    f.write(reinterpret_cast<const char*>(&kSectorsPerCluster), 1);
    // Offsets 32 and 36 hold the 32-bit total sectors and the 32-bit sectors per FAT, written one
    // after the other.
    f.seekp(32);
    f.write(reinterpret_cast<const char*>(&kTotal), 4);
    f.write(reinterpret_cast<const char*>(&kPerFat), 4);
  }
  fs::resize_file(image_, uint64_t{kTotal} * 512);
  // The data area holds 2^27 − 32 − 2·2^25 = 2^26 − 32 sectors, which at 64 a cluster is just
  // under 2^20 clusters. At 4 bytes an entry that is about 4 MiB of FAT to read, against the 16
  // GiB the boot sector declares.
  EXPECT_EQ(CopyOnly(), 0u);
  // The file's entry stands in the root directory, the first cluster.
  ImageFileSectorDevice image(image_);
  std::vector<uint8_t> root(512);
  // 32 reserved sectors plus two FATs of kPerFat sectors; the root directory is the first cluster
  // of the data area.
  const uint64_t dataSector = 32 + 2 * uint64_t{kPerFat};
  ASSERT_TRUE(image.Read(dataSector, 1, root.data()));
  bool found = false;
  // Each 32-byte entry of the root's first sector is matched against the 11-byte space-padded
  // short name.
  for (size_t at = 0; at < root.size(); at += 32) found |= std::memcmp(&root[at], "A       TXT", 11) == 0;
  EXPECT_TRUE(found);
}

TEST_F(CopyErrorsTest, FullVolumeFailsWithoutCrossLinksOrWritesBeyondIt) {
  Tree tree;
  // 400 files of 3000 bytes, about 1.2 MB in four folders, cannot fit in the 1 MiB volume.
  for (int i = 0; i < 400; ++i) tree["folder" + std::to_string(i % 4) + "/file number " + std::to_string(i)] =
      std::string(3000, static_cast<char>('a' + i % 26));
  test::WriteTree(source_, tree);
  // A 1 MiB FAT12 volume at the start of a 2 MiB image; the rest is a guard.
  ASSERT_TRUE(test::MakeFatImage(image_, 4096, 0, 2048, "-F 12 -s 1"));
  {
    std::fstream f(image_, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(2048 * 512);
    std::string guard(2048 * 512, '\xAB');
    f.write(guard.data(), static_cast<std::streamsize>(guard.size()));
  }
  // Sector 2048 and beyond must still be all 0xAB, so no write went past the volume's end.
  EXPECT_EQ(CopyOnly(), DEVERR_COPY_FAILED);
  std::string after = ReadFile(image_);
  EXPECT_EQ(after.substr(2048 * 512), std::string(2048 * 512, '\xAB'));
  // Cutting the guard off leaves fsck.fat and mtools a file exactly the volume's size.
  fs::resize_file(image_, 2048 * 512);
  Tree back = CopiedBack();  // fsck.fat finds no shared clusters
  EXPECT_GT(back.size(), 100u);
  Tree expected = test::AsMtoolsShows(tree);
  // Not all files arrive, but every one that does must hold exactly its source bytes.
  for (const auto& [path, contents] : back) {
    if (path.back() != '/') {
      EXPECT_EQ(contents, expected.at(path)) << path;
    }
  }
}

// `-r 16` gives a root of 16 entries, and the test expects these 16 upper-case short names to fill
// it exactly.
TEST_F(CopyErrorsTest, Fat16RootExactlyFullIsSuccessAndOneMoreFails) {
  Tree tree;
  for (int i = 0; i < 16; ++i) tree["F" + std::to_string(i) + ".TXT"] = std::to_string(i);
  test::WriteTree(source_, tree);
  EXPECT_EQ(Copy(8192, "-F 12 -r 16"), 0u);
  EXPECT_EQ(CopiedBack(), tree);

  // Copy formats the image again, so the 17 names now in the source meet an empty root; the first
  // 16 fit and the copy fails on the 17th.
  test::WriteTree(source_, {{"F99.TXT", "one more"}});
  EXPECT_EQ(Copy(8192, "-F 12 -r 16"), DEVERR_COPY_FAILED);
  EXPECT_EQ(CopiedBack().size(), 16u);
}

// twin.txt and TWIN.TXT collide in FAT's case-insensitive names, bad\xFF.txt is not UTF-8 and
// tab\there holds a control character.
TEST_F(CopyErrorsTest, NamesThatCannotBeStoredAreRefusedAndTheRestCopied) {
  test::WriteTree(source_, {{"good.txt", "good"}, {"twin.txt", "small"}, {"TWIN.TXT", "capitals"},
                            {std::string("bad\xFF.txt"), "not UTF-8"}, {"tab\there", "control"}});
  // A 4 GiB file costs nothing as a sparse file: it is refused before it is read.
  { std::ofstream(source_ + "/huge.bin"); }
  // 2^32 bytes is one byte more than a FAT directory entry's 32-bit size can hold.
  fs::resize_file(source_ + "/huge.bin", 1ull << 32);
  EXPECT_EQ(Copy(8192, "-F 12"), DEVERR_COPY_FAILED);
  Tree back = CopiedBack();
  EXPECT_EQ(back.size(), 2u);
  EXPECT_EQ(back.at("GOOD.TXT"), "good");
  // 'T' (0x54) sorts before 't' (0x74), so TWIN.TXT comes first and keeps the name.
  EXPECT_EQ(back.at("TWIN.TXT"), "capitals");  // the first in byte order
}

TEST_F(CopyErrorsTest, SymbolicLinksAreCopiedAsWhatTheyName) {
  test::WriteTree(source_, {{"real.txt", "real"}, {"dir/inner.txt", "inner"}});
  fs::create_symlink("real.txt", source_ + "/link.txt");
  fs::create_directory_symlink("dir", source_ + "/dirlink");
  // Both links are followed, so the file's bytes and the folder's contents each appear twice on
  // the volume.
  EXPECT_EQ(Copy(8192, "-F 12"), 0u);
  EXPECT_EQ(CopiedBack(), (Tree{{"REAL.TXT", "real"},
                                {"LINK.TXT", "real"},
                                {"DIR/", ""},
                                {"DIR/INNER.TXT", "inner"},
                                {"DIRLINK/", ""},
                                {"DIRLINK/INNER.TXT", "inner"}}));
}

// What a copy cannot take (met when the folder changed after the start
// pre-check) fails the copy; everything else is still copied.
TEST_F(CopyErrorsTest, WhatCannotBeCopiedFailsTheCopy) {
  struct Case {
    const char* title;
    std::function<void(const std::string& source)> make;
  };
  const Case cases[] = {
      {"a pipe", [](const auto& s) { ASSERT_EQ(::mkfifo((s + "/pipe").c_str(), 0600), 0); }},
      {"a link to nothing", [](const auto& s) { fs::create_symlink("gone.txt", s + "/dangling"); }},
      {"a link to a device", [](const auto& s) { fs::create_symlink("/dev/null", s + "/null"); }},
      {"a link back to the folder in a subfolder", [](const auto& s) { fs::create_directory_symlink(s, s + "/dir/up"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    // The source is rebuilt for each case, so one case's odd entry never reaches the next.
    fs::remove_all(source_);
    test::WriteTree(source_, {{"real.txt", "real"}, {"dir/inner.txt", "inner"}});
    c.make(source_);
    EXPECT_EQ(Copy(8192, "-F 12"), DEVERR_COPY_FAILED);
    // Only the ordinary entries arrive; the odd one leaves no trace on the volume.
    EXPECT_EQ(CopiedBack(), (Tree{{"REAL.TXT", "real"}, {"DIR/", ""}, {"DIR/INNER.TXT", "inner"}}));
  }
}

TEST_F(CopyErrorsTest, NoWriteAfterTheStopFlag) {
  Tree tree;
  for (int i = 0; i < 20; ++i) tree["file" + std::to_string(i) + ".bin"] = std::string(3000, 'x');
  test::WriteTree(source_, tree);
  // The flag rises after the fifth write. The copy then sends nothing more and reports no error,
  // because a stop is not a failure.
  EXPECT_EQ(Copy(8192, "-F 12", [](WatchedDevice& d) { d.stopAfter = 5; }), 0u);
  EXPECT_EQ(last_.writes, 5);
  EXPECT_EQ(last_.writesWhileStopped, 0);

  // With the flag already up at the start, the copy neither reads nor writes.
  g_stopFlag = 1;
  EXPECT_EQ(CopyOnly(), 0u);
  EXPECT_EQ(last_.reads + last_.writes, 0);
}

TEST_F(CopyErrorsTest, FailedCommandEndsAllWriting) {
  Tree tree;
  for (int i = 0; i < 20; ++i) tree["file" + std::to_string(i) + ".bin"] = std::string(3000, 'x');
  test::WriteTree(source_, tree);
  // Writes 1 to 3 land; the fourth returns false, and the copy stops with DEVERR_COMMAND instead
  // of sending a fifth.
  EXPECT_EQ(Copy(8192, "-F 12", [](WatchedDevice& d) { d.failAfter = 3; }), DEVERR_COMMAND);
  EXPECT_EQ(last_.writes, 4);  // the failed one included
}

TEST_F(CopyErrorsTest, ListModeCopiesTheListedNames) {
  test::WriteTree(source_, {{"one.txt", "1"}, {"two.txt", "2"}, {"three.txt", "3"}, {"sub/in.txt", "in"}});
  // Words are split on spaces and the newline: one.txt, sub, missing.txt and a 51-character word
  // make four, and three.txt is the fifth.
  std::ofstream(source_ + "/list.lst") << "one.txt sub\n missing.txt " << std::string(51, 'x') << " three.txt";
  ASSERT_TRUE(test::MakeFatImage(image_, 8192, 0, 8192, "-F 12"));
  // At most four words: three.txt is beyond the limit.
  EXPECT_EQ(CopyOnly({}, "list.lst", 4), DEVERR_COPY_FAILED);
  EXPECT_EQ(CopiedBack(), (Tree{{"ONE.TXT", "1"}, {"SUB/", ""}, {"SUB/IN.TXT", "in"}}));

  ASSERT_TRUE(test::MakeFatImage(image_, 8192, 0, 8192, "-F 12"));
  // A list file that is not there fails the copy before any write.
  EXPECT_EQ(CopyOnly({}, "absent.lst", 4), DEVERR_COPY_FAILED);
  EXPECT_EQ(last_.writes, 0);
}

}  // namespace
}  // namespace trevik
