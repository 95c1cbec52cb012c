// Byte-level checks of built images against the layout the builder promises.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>

#include "diskfmt/iso/iso_dates.h"
#include "diskfmt/iso/iso_image_builder.h"
#include "tests/iso/iso_test_support.h"
#include "tests/support/test_support.h"

namespace trevik::iso::test {
namespace {

// One record together with its path in the tree, kept in walk order until WalkTree keys them by
// path.
struct WalkedRecord {
  std::string path;
  FoundRecord record;
};

// Walks a tree and checks that every record describing a directory agrees
// with that directory's own "." record and its subfolders' "..".
void Walk(const ImageReader& image, const FoundRecord& directory, const FoundRecord& parent, bool joliet,
          const std::string& prefix, std::vector<WalkedRecord>& out) {
  // Every directory starts with "." (identifier byte 0) and ".." (byte 1). The root is walked with
  // itself as parent, so its ".." must point at the root.
  auto records = image.Directory(directory, joliet);
  ASSERT_GE(records.size(), 2u);
  EXPECT_EQ(records[0].identifier, std::vector<uint8_t>{0});
  EXPECT_EQ(records[0].extent, directory.extent);
  EXPECT_EQ(records[0].dataLength, directory.dataLength);
  EXPECT_EQ(records[1].identifier, std::vector<uint8_t>{1});
  EXPECT_EQ(records[1].extent, parent.extent);
  EXPECT_EQ(records[1].dataLength, parent.dataLength);
  // Entries after "." and ".." are the directory's own. Subfolders are walked recursively, with
  // their path and a "/" as prefix, and the current directory passed as their parent.
  for (size_t i = 2; i < records.size(); ++i) {
    std::string path = prefix + records[i].Name();
    out.push_back({path, records[i]});
    if (records[i].IsDirectory()) Walk(image, records[i], directory, joliet, path + "/", out);
  }
}

// Keys every walked record by its path, such as "SUB/B.TXT;1". A repeated path keeps only its last
// record, so the map's size counts distinct paths.
std::map<std::string, FoundRecord> WalkTree(const ImageReader& image, bool joliet) {
  std::vector<WalkedRecord> walked;
  FoundRecord root = image.RootOf(joliet);
  Walk(image, root, root, joliet, "", walked);
  std::map<std::string, FoundRecord> byPath;
  for (auto& w : walked) byPath[w.path] = w.record;
  return byPath;
}

class IsoImageLayout : public ::testing::Test {
 protected:
  std::string Source(const std::string& relative) const { return folder.File("src/" + relative); }
  std::string Image() const { return folder.File("out.iso"); }
  // Fails the test at once if the build fails, printing the builder's error.
  void Build(const std::string& volumeName = "Test Vol") {
    IsoBuildResult result = BuildIsoImageFile(folder.File("src"), Image(), volumeName);
    ASSERT_TRUE(result.ok) << result.error;
  }
  trevik::test::TempFolder folder;
};

TEST_F(IsoImageLayout, NamesOfBothTreesShareOneExtentPerFile) {
  MakeFile(Source("readme.txt"), 5);
  // An empty file takes no sector, while my_notes fills exactly one sector and b.txt spills one
  // byte into a second.
  MakeFile(Source("notes"), 0);
  MakeFile(Source("my_notes"), 2048);
  MakeFile(Source("sub/b.txt"), 2049);
  Build();
  ImageReader image(Image());
  auto iso = WalkTree(image, false);
  auto joliet = WalkTree(image, true);
  // Each pair names one file in the ISO tree and in the Joliet tree; both carry the ";1" version
  // suffix.
  const std::pair<const char*, const char*> names[] = {{"README.TXT;1", "readme.txt;1"},
                                                       {"NOTES.;1", "notes;1"},
                                                       {"MY.NOTES;1", "my_notes;1"},
                                                       {"SUB/B.TXT;1", "sub/b.txt;1"}};
  for (auto [isoName, jolietName] : names) {
    ASSERT_TRUE(iso.count(isoName)) << isoName;
    ASSERT_TRUE(joliet.count(jolietName)) << jolietName;
    EXPECT_EQ(iso[isoName].extent, joliet[jolietName].extent) << isoName;
    EXPECT_EQ(iso[isoName].dataLength, joliet[jolietName].dataLength) << isoName;
  }
  // Four files plus the SUB folder.
  EXPECT_EQ(iso.size(), 5u);
  // Flag value 2 marks a directory record.
  EXPECT_EQ(iso["SUB"].flags, 2);
  EXPECT_EQ(joliet["sub"].flags, 2);

  // Data in the order of the ISO tree: MY.NOTES, NOTES. (no sector),
  // README.TXT, then SUB/B.TXT over two sectors, then 154 zero sectors.
  uint32_t first = iso["MY.NOTES;1"].extent;
  // Traced: MY.NOTES takes sector first. The empty NOTES. records first + 1 without using it, so
  // README.TXT starts there too. B.TXT starts at first + 2 and its 2049 bytes end the data at
  // first + 4.
  EXPECT_EQ(iso["NOTES.;1"].extent, first + 1);
  EXPECT_EQ(iso["README.TXT;1"].extent, first + 1);
  EXPECT_EQ(iso["SUB/B.TXT;1"].extent, first + 2);
  EXPECT_EQ(image.SectorCount(), first + 4 + 154);
  for (const auto& [path, host] : std::map<std::string, std::string>{
           {"MY.NOTES;1", "my_notes"}, {"README.TXT;1", "readme.txt"}, {"SUB/B.TXT;1", "sub/b.txt"}}) {
    auto content = ReadWholeFile(Source(host));
    const FoundRecord& r = iso[path];
    ASSERT_EQ(r.dataLength, content.size());
    EXPECT_EQ(0, std::memcmp(image.Sector(r.extent), content.data(), content.size())) << path;
    // The rest of the last sector after the content must be zero; for my_notes, at 2048 bytes,
    // there is none.
    for (size_t i = content.size(); i % 2048 != 0; ++i) ASSERT_EQ(image.Sector(r.extent)[i], 0) << path;
  }
  for (uint32_t s = image.SectorCount() - 154; s < image.SectorCount(); ++s)
    for (int i = 0; i < 2048; ++i) ASSERT_EQ(image.Sector(s)[i], 0);
}

TEST_F(IsoImageLayout, VolumeDescriptorsDescribeTheImage) {
  MakeFile(Source("a.txt"), 10);
  Build("Test Vol");
  ImageReader image(Image());
  // The first 16 sectors, the system area, must be entirely zero.
  for (uint32_t s = 0; s < 16; ++s)
    for (int i = 0; i < 2048; ++i) ASSERT_EQ(image.Sector(s)[i], 0);
  const auto& b = image.bytes();
  for (bool joliet : {false, true}) {
    size_t d = image.Descriptor(joliet);
    // Type 1 is the primary volume descriptor and type 2 the supplementary one that carries
    // Joliet.
    EXPECT_EQ(b[d], joliet ? 2 : 1);
    EXPECT_EQ(std::string(&b[d + 1], &b[d + 6]), "CD001");
    EXPECT_EQ(b[d + 6], 1);
    // The volume size and the block size are stored twice, little-endian then big-endian, and both
    // must match the image.
    EXPECT_EQ(image.Le32(d + 80), image.SectorCount());
    EXPECT_EQ(image.Be32(d + 84), image.SectorCount());
    EXPECT_EQ(image.Le16(d + 128), 2048);
    EXPECT_EQ(image.Be16(d + 130), 2048);
    // An expiration date of sixteen zero digits and a zero zone byte means no expiration date.
    EXPECT_EQ(std::string(&b[d + 847], &b[d + 863]), "0000000000000000");
    EXPECT_EQ(b[d + 863], 0);
    EXPECT_EQ(b[d + 881], 1);
  }
  size_t p = image.Descriptor(false), j = image.Descriptor(true);
  // "Test Vol" becomes "TEST_VOL": the blank turns into an underscore and the 32-byte field is
  // padded with blanks.
  EXPECT_EQ(std::string(&b[p + 40], &b[p + 72]), "TEST_VOL" + std::string(24, ' '));
  EXPECT_EQ(std::string(&b[p + 574], &b[p + 590]), "Korvan Tech. Inc");
  // The Joliet volume name in big-endian UCS-2, eight characters in 16 bytes, followed by one zero
  // character.
  const uint8_t jolietName[] = {0, 'T', 0, 'e', 0, 's', 0, 't', 0, ' ', 0, 'V', 0, 'o', 0, 'l', 0, 0};
  EXPECT_EQ(0, std::memcmp(&b[j + 40], jolietName, sizeof jolietName));
  // The escape sequence at offset 88 marks the supplementary descriptor as Joliet UCS-2.
  EXPECT_EQ(b[j + 88], 0x25);
  EXPECT_EQ(b[j + 89], 0x2F);
  EXPECT_EQ(b[j + 90], 0x45);
  // The Joliet system identifier begins with a UCS-2 blank, a zero byte then a space.
  EXPECT_EQ(b[j + 8], 0);
  EXPECT_EQ(b[j + 9], ' ');
  EXPECT_EQ(b[j + 738], 0);  // the odd last byte of a UCS-2 blank field
  // Sector 16 holds the primary descriptor, sector 17 the Joliet one and sector 18 the set
  // terminator of type 255.
  size_t t = 18 * 2048;
  EXPECT_EQ(b[t], 255);
  EXPECT_EQ(std::string(&b[t + 1], &b[t + 6]), "CD001");
  EXPECT_EQ(b[t + 6], 1);
  // The ISO tree's directories start at sector 19.
  EXPECT_EQ(image.RootOf(false).extent, 19u);
}

TEST_F(IsoImageLayout, BlankVolumeNameBecomesTheBuildDate) {
  MakeFile(Source("a.txt"), 1);
  Build("   ");
  ImageReader image(Image());
  // The expected name comes from the current time; DateVolumeName must give exactly 8 characters,
  // as the check below needs.
  std::string expected = DateVolumeName(std::time(nullptr));
  ASSERT_EQ(expected.size(), 8u);
  EXPECT_EQ(std::string(&image.bytes()[16 * 2048 + 40], &image.bytes()[16 * 2048 + 48]), expected);
}

TEST_F(IsoImageLayout, TimeZoneByteStatesTheOffsetOfTheLocalTimes) {
  MakeFile(Source("a.txt"), 1);
  const char* saved = std::getenv("TZ");
  std::string savedTz = saved ? saved : "";
  // POSIX TZ signs are reversed: "XST-5:30" is 5.5 hours east of UTC, stored as 22 steps of 15
  // minutes, and "YST+3" is 3 hours west, stored as -12.
  const std::pair<const char*, int> zones[] = {{"XST-5:30", 22}, {"YST+3", -12}, {"UTC0", 0}};
  for (auto [tz, steps] : zones) {
    ::setenv("TZ", tz, 1);
    ::tzset();
    Build();
    ImageReader image(Image());
    // Offset 813 plus 16 is the zone byte of the primary descriptor's creation date; 830 plus 16
    // in sector 17 is that of the Joliet descriptor's modification date.
    EXPECT_EQ(static_cast<int8_t>(image.bytes()[16 * 2048 + 813 + 16]), steps) << tz;
    EXPECT_EQ(static_cast<int8_t>(image.bytes()[17 * 2048 + 830 + 16]), steps) << tz;
    EXPECT_EQ(image.RootOf(false).zone, steps) << tz;
    EXPECT_EQ(WalkTree(image, true)["a.txt;1"].zone, steps) << tz;
  }
  // Puts TZ back as it was, or unsets it, so later tests see the original zone.
  if (saved)
    ::setenv("TZ", savedTz.c_str(), 1);
  else
    ::unsetenv("TZ");
  ::tzset();
}

TEST_F(IsoImageLayout, FolderOverOneSectorHasItsLengthInEveryRecord) {
  // Forty long names make the entries of "many" too long for one 2048-byte sector.
  for (int i = 0; i < 40; ++i) MakeFile(Source("many/file-with-a-long-name-" + std::to_string(100 + i) + ".txt"), 1);
  MakeFolder(Source("many/inner"));
  Build();
  ImageReader image(Image());
  auto iso = WalkTree(image, false);  // checks "." and ".." against the parent's record
  // The folder spans two sectors, so its length is 4096 bytes.
  EXPECT_EQ(iso["MANY"].dataLength, 4096u);
  auto inner = image.Directory(iso["MANY/INNER"], false);
  // The ".." of the inner folder must repeat its parent's full 4096-byte length.
  EXPECT_EQ(inner[1].dataLength, 4096u);
  // MANY, its 40 files and MANY/INNER.
  EXPECT_EQ(iso.size(), 42u);
  EXPECT_EQ(WalkTree(image, true).size(), 42u);
}

struct PathTableRecord {
  std::vector<uint8_t> identifier;
  uint32_t extent;
  uint16_t parent;
};

// The table size is read at 132. The little-endian table's sector is at 140 and the big-endian
// copy's at 148, both tables having the same size. Each record holds a name length, an extent at
// +2, a parent number at +6 and the name at +8.
std::vector<PathTableRecord> ReadPathTable(const ImageReader& image, bool joliet, bool bigEndian) {
  size_t d = image.Descriptor(joliet);
  uint32_t size = image.Le32(d + 132);
  size_t at = size_t{bigEndian ? image.Be32(d + 148) : image.Le32(d + 140)} * 2048;
  std::vector<PathTableRecord> records;
  for (size_t o = at; o < at + size;) {
    uint8_t length = image.bytes()[o];
    PathTableRecord r;
    r.extent = bigEndian ? image.Be32(o + 2) : image.Le32(o + 2);
    r.parent = bigEndian ? image.Be16(o + 6) : image.Le16(o + 6);
    r.identifier.assign(image.bytes().begin() + static_cast<long>(o) + 8,
                        image.bytes().begin() + static_cast<long>(o) + 8 + length);
    records.push_back(r);
    // A record is padded to an even length: a 1-byte name takes 8 + 1 + 1 = 10 bytes.
    o += 8 + length + length % 2;
  }
  return records;
}

TEST_F(IsoImageLayout, TreeWithoutSubfoldersHasTenBytePathTables) {
  MakeFile(Source("a.txt"), 1);
  Build();
  ImageReader image(Image());
  for (bool joliet : {false, true}) {
    size_t d = image.Descriptor(joliet);
    // Only the root, whose 1-byte identifier gives a 10-byte record.
    EXPECT_EQ(image.Le32(d + 132), 10u);
    // The big-endian table lies in the sector right after the little-endian one.
    EXPECT_EQ(image.Be32(d + 148), image.Le32(d + 140) + 1);
    auto table = ReadPathTable(image, joliet, false);
    ASSERT_EQ(table.size(), 1u);
    EXPECT_EQ(table[0].identifier, std::vector<uint8_t>{0});
    // Directory numbers start at 1, and the root is its own parent.
    EXPECT_EQ(table[0].parent, 1);
    EXPECT_EQ(table[0].extent, image.RootOf(joliet).extent);
  }
}

TEST_F(IsoImageLayout, PathTablesHoldEveryLevelInOrder) {
  std::string deep, isoDeep;
  for (int level = 1; level <= 30; ++level) {
    deep += "d" + std::to_string(level) + "/";
    isoDeep += "D" + std::to_string(level) + "/";
  }
  MakeFile(Source(deep + "bottom.txt"), 3);
  MakeFolder(Source("b/x"));
  MakeFolder(Source("a/y"));
  Build();
  ImageReader image(Image());
  for (bool joliet : {false, true}) {
    auto little = ReadPathTable(image, joliet, false);
    auto big = ReadPathTable(image, joliet, true);
    // Root, d1 to d30, a, a/y, b and b/x make 35 records.
    ASSERT_EQ(little.size(), 35u);  // root, 30 levels, a, a/y, b, b/x
    ASSERT_EQ(big.size(), little.size());
    // Levels are indexed by the 1-based directory number, so level[1] is the root at level 0.
    std::vector<int> level(little.size() + 1, 0);
    for (size_t n = 0; n < little.size(); ++n) {
      EXPECT_EQ(big[n].extent, little[n].extent);
      EXPECT_EQ(big[n].parent, little[n].parent);
      if (n == 0) continue;
      // Parent numbers are 1-based, and each parent must come before its child in the table.
      ASSERT_LT(little[n].parent, n + 1);
      level[n + 1] = level[little[n].parent] + 1;
      EXPECT_GE(level[n + 1], level[n]) << "levels ascend";
      // Each record's extent is a directory whose ".." is its parent's.
      auto records = image.Directory(FoundRecord{{}, little[n].extent, 2048, 2, 0, 0, 0, joliet}, joliet);
      EXPECT_EQ(records[1].extent, little[little[n].parent - 1].extent);
    }
    // The last record is the deepest level, d30.
    EXPECT_EQ(level[little.size()], 30);
  }
  auto iso = WalkTree(image, false);
  EXPECT_TRUE(iso.count(isoDeep + "BOTTOM.TXT;1")) << "deep file recorded";
}

TEST_F(IsoImageLayout, ExistingImageIsReplaced) {
  MakeFile(Source("a.txt"), 1);
  // A read-only 100000-byte file, not a whole number of sectors, so an image written over it in
  // place would keep stray bytes.
  MakeFile(Image(), 100000);
  ASSERT_EQ(0, ::chmod(Image().c_str(), 0444));
  Build();
  ImageReader image(Image());
  // A whole number of sectors, matching the size stated in the primary descriptor, shows the old
  // file was replaced.
  EXPECT_EQ(image.bytes().size() % 2048, 0u);
  EXPECT_EQ(image.Le32(16 * 2048 + 80), image.SectorCount());
}

}  // namespace
}  // namespace trevik::iso::test
