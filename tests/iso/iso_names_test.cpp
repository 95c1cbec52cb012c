#include "diskfmt/iso/iso_names.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace trevik::iso {
namespace {

struct NameCase {
  const char* host;
  bool isDirectory;
  const char* iso;
};

TEST(IsoNames, IsoIdentifiersFollowTheCharacterRule) {
  const NameCase cases[] = {
      {"readme.txt", false, "README.TXT"},  {"notes", false, "NOTES."},
      {"my_notes", false, "MY.NOTES"},      {"archive.tar.gz", false, "ARCHIVE_TAR.GZ"},
      {".hidden", false, "_HIDDEN."},       {"a+b c.Doc", false, "A_B_C.DOC"},
      {"sub.dir", true, "SUB_DIR"},         {"\xc3\xa9t\xc3\xa9.txt", false, "__T__.TXT"},
  };
  for (const auto& c : cases) EXPECT_EQ(IsoName(c.host, c.isDirectory), c.iso) << c.host;
}

TEST(IsoNames, JolietKeepsTheNameInUcs2) {
  EXPECT_EQ(JolietName("readme.txt"), u"readme.txt");
  EXPECT_EQ(JolietName("\xc3\xa9t\xc3\xa9 \xe4\xb8\xad.txt"), u"\u00e9t\u00e9 \u4e2d.txt");
  // Forbidden characters, an emoji beyond the basic plane and a stray byte.
  EXPECT_EQ(JolietName("a:b*c?d;e\\f"), u"a_b_c_d_e_f");
  EXPECT_EQ(JolietName("x\xf0\x9f\x98\x80y\xffz"), u"x_y_z");
}

TEST(IsoNames, VolumeIdentifiersAreBounded) {
  EXPECT_EQ(IsoVolumeIdentifier("My Disk-1"), "MY_DISK_1");
  EXPECT_EQ(IsoVolumeIdentifier(std::string(40, 'v')), std::string(32, 'V'));
  EXPECT_EQ(JolietVolumeIdentifier("A volume name of 25 chars"), u"A volume name of");
}

TEST(IsoNames, LongNamesAreShortenedKeepingTheExtension) {
  std::string longBase(100, 'A');
  auto iso = SettleFolderNames({{longBase + ".TXT", false}, {longBase + "B.TXT", false}}, kMaxIsoNameLength);
  EXPECT_EQ(iso[0], std::string(27, 'A') + ".TXT");
  EXPECT_EQ(iso[1], std::string(25, 'A') + "_1.TXT");
  std::u16string longJoliet(200, u'x');
  auto joliet = SettleFolderNames({{longJoliet + u".html", true}}, kMaxJolietNameLength);
  EXPECT_EQ(joliet[0], std::u16string(59, u'x') + u".html");
}

TEST(IsoNames, MergedNamesAreMadeUniqueWithoutTakingAnotherEntrysName) {
  // "a b.txt", "a-b.txt" and "A_B.TXT" all map to A_B.TXT; the counter skips
  // A_B_1.TXT, which "a_b_1.txt" holds naturally.
  auto names = SettleFolderNames(
      {{"A_B.TXT", false}, {"A_B.TXT", false}, {"A_B_1.TXT", false}, {"A_B.TXT", false}}, kMaxIsoNameLength);
  EXPECT_EQ(names, (std::vector<std::string>{"A_B.TXT", "A_B_2.TXT", "A_B_1.TXT", "A_B_3.TXT"}));
  auto twins = SettleFolderNames({{u"Read.me", false}, {u"read.me", false}}, kMaxJolietNameLength);
  EXPECT_EQ(twins, (std::vector<std::u16string>{u"Read.me", u"read.me"}));
}

TEST(IsoNames, RecordsSortByNameThenExtensionPaddedWithBlanks) {
  // Host order would put "AAB" before "A_B"; ECMA-119 compares name parts
  // padded with blanks, so "A.Z" precedes "AB.A" and "A_B" follows "AAB".
  std::vector<std::string> names = {"AB.A", "A_B.", "AAB.", "A.Z", "A"};
  std::vector<bool> directory = {false, false, false, false, true};
  std::vector<size_t> order = {0, 1, 2, 3, 4};
  std::sort(order.begin(), order.end(),
            [&](size_t a, size_t b) { return IdentifierLess(names[a], directory[a], names[b], directory[b]); });
  std::vector<std::string> sorted;
  for (size_t i : order) sorted.push_back(names[i]);
  EXPECT_EQ(sorted, (std::vector<std::string>{"A", "A.Z", "AAB.", "AB.A", "A_B."}));
}

}  // namespace
}  // namespace trevik::iso
