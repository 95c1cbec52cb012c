/*
 * Tests the name rules of the ISO and Joliet trees. IsoName turns a host name into an upper-case
 * identifier and JolietName into UCS-2 text. The volume identifier helpers cut names to their
 * field's length. SettleFolderNames shortens over-long names and numbers clashing ones within one
 * folder. IdentifierLess orders records the way the directory needs them. Every case compares the
 * whole result, so a change to any rule shows up as a mismatch.
 */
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
  // Only the last dot separates the extension; other dots and characters outside the ISO set
  // become underscores. A name without an extension ends in a dot, and a folder gets no dot. Each
  // byte of a two-byte character gives one underscore.
  for (const auto& c : cases) EXPECT_EQ(IsoName(c.host, c.isDirectory), c.iso) << c.host;
}

TEST(IsoNames, JolietKeepsTheNameInUcs2) {
  EXPECT_EQ(JolietName("readme.txt"), u"readme.txt");
  EXPECT_EQ(JolietName("\xc3\xa9t\xc3\xa9 \xe4\xb8\xad.txt"), u"\u00e9t\u00e9 \u4e2d.txt");
  // Forbidden characters, an emoji beyond the basic plane and a stray byte.
  EXPECT_EQ(JolietName("a:b*c?d;e\\f"), u"a_b_c_d_e_f");
  // The four-byte character and the stray byte each become a single underscore.
  EXPECT_EQ(JolietName("x\xf0\x9f\x98\x80y\xffz"), u"x_y_z");
}

TEST(IsoNames, VolumeIdentifiersAreBounded) {
  EXPECT_EQ(IsoVolumeIdentifier("My Disk-1"), "MY_DISK_1");
  EXPECT_EQ(IsoVolumeIdentifier(std::string(40, 'v')), std::string(32, 'V'));
  // The Joliet volume name keeps its first 16 characters; the ISO one keeps 32.
  EXPECT_EQ(JolietVolumeIdentifier("A volume name of 25 chars"), u"A volume name of");
}

TEST(IsoNames, LongNamesAreShortenedWithACounterKeepingTheExtension) {
  std::string longBase(100, 'A');
  auto iso = SettleFolderNames({{longBase + ".TXT", false}, {longBase + "B.TXT", false}}, kMaxIsoNameLength);
  // A 100-character base is cut to 25 characters, then the counter and the extension are added: 25
  // + 2 + 4 = 31 characters.
  EXPECT_EQ(iso[0], std::string(25, 'A') + "_1.TXT");
  EXPECT_EQ(iso[1], std::string(25, 'A') + "_2.TXT");
  std::u16string longJoliet(200, u'x');
  auto joliet = SettleFolderNames({{longJoliet + u".html", true}}, kMaxJolietNameLength);
  // Joliet counters use "~": 57 + 2 + 5 = 64 characters.
  EXPECT_EQ(joliet[0], std::u16string(57, u'x') + u"~1.html");
}

TEST(IsoNames, NamesWithinTheLimitAndUniqueAreKeptExactly) {
  struct Case {
    const char* title;
    std::vector<NameRequest<std::string>> requests;
    std::vector<std::string> names;
  };
  const std::string kept = std::string(27, 'A') + ".TXT";  // 31 characters: the longest kept
  const Case cases[] = {
      {"a shortened name never takes a name kept by another entry",
       {{std::string(40, 'A') + ".TXT", false}, {kept, false}},
       {std::string(25, 'A') + "_1.TXT", kept}},
      {"every entry of a shared name gets a counter, skipping names kept by others",
       {{"A_B.TXT", false}, {"A_B.TXT", false}, {"A_B_1.TXT", false}, {"A_B.TXT", false}},
       {"A_B_2.TXT", "A_B_3.TXT", "A_B_1.TXT", "A_B_4.TXT"}},
      {"folders and files without extension", {{"DIR", true}, {"DIR", true}, {"NOTES.", false}},
       {"DIR_1", "DIR_2", "NOTES."}},
  };
  for (const Case& c : cases) EXPECT_EQ(SettleFolderNames(c.requests, kMaxIsoNameLength), c.names) << c.title;
  // Joliet names that differ only in case do not clash, so both are kept as given.
  auto twins = SettleFolderNames({{u"Read.me", false}, {u"read.me", false}}, kMaxJolietNameLength);
  EXPECT_EQ(twins, (std::vector<std::u16string>{u"Read.me", u"read.me"}));
  std::u16string longest(kMaxJolietNameLength, u'j');
  auto joliet = SettleFolderNames({{longest + u"k", false}, {longest, false}}, kMaxJolietNameLength);
  // The one-character-too-long name loses two characters to fit "~1", ending at exactly
  // kMaxJolietNameLength; the other already fits and stays as given.
  EXPECT_EQ(joliet, (std::vector<std::u16string>{std::u16string(kMaxJolietNameLength - 2, u'j') + u"~1", longest}));
}

TEST(IsoNames, RecordsSortByNameThenExtensionPaddedWithBlanks) {
  // Host order would put "AAB" before "A_B"; ECMA-119 compares name parts
  // padded with blanks, so "A.Z" precedes "AB.A" and "A_B" follows "AAB".
  std::vector<std::string> names = {"AB.A", "A_B.", "AAB.", "A.Z", "A"};
  std::vector<bool> directory = {false, false, false, false, true};
  std::vector<size_t> order = {0, 1, 2, 3, 4};
  // Sorting indices keeps each name paired with its directory flag.
  std::sort(order.begin(), order.end(),
            [&](size_t a, size_t b) { return IdentifierLess(names[a], directory[a], names[b], directory[b]); });
  std::vector<std::string> sorted;
  for (size_t i : order) sorted.push_back(names[i]);
  EXPECT_EQ(sorted, (std::vector<std::string>{"A", "A.Z", "AAB.", "AB.A", "A_B."}));
}

}  // namespace
}  // namespace trevik::iso
