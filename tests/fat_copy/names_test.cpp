// Short names, aliases, long-name pieces, name checks and time stamps.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "diskfmt/copy/fat_time.h"
#include "diskfmt/copy/folder_plan.h"
#include "diskfmt/copy/long_name.h"
#include "diskfmt/copy/short_name.h"

namespace trevik::fatcopy {
namespace {

// Gives the ShortName as its 11 blank-padded characters, name then extension, the form the
// expectations use.
std::string Str(const ShortName& n) { return std::string(n.begin(), n.end()); }

// A bad UTF-8 literal fails the calling test here; the result of the conversion is returned
// anyway.
std::u16string U16(const std::string& utf8) {
  std::u16string out;
  EXPECT_TRUE(Utf8ToUtf16(utf8, &out));
  return out;
}

TEST(ShortNameTest, ExactNamesInOneCaseOrMixed) {
  struct Case {
    const char* name;
    const char* shortName;  // nullptr: not an 8.3 name
    bool mixed;
  } cases[] = {
      {"readme.txt", "README  TXT", false}, {"README.TXT", "README  TXT", false},
      {"ReadMe.txt", "README  TXT", true},  {"A", "A          ", false},
      {"12345678.abc", "12345678ABC", false}, {"a+b", nullptr, false},
      {".hidden", nullptr, false},          {"a b.txt", nullptr, false},
      {"semi;c", nullptr, false},           {"toolongname.txt", nullptr, false},
      {"a.b.c", nullptr, false},            {"name.", nullptr, false},
      {"caf\xC3\xA9", nullptr, false},
  };
  // A null shortName only checks that the name is refused as an exact 8.3 name. The other cases
  // check both the stored name and the case flag; for example, ReadMe.txt gives README  TXT with
  // mixedCase true.
  for (const Case& c : cases) {
    auto exact = ExactShortNameOf(c.name);
    if (!c.shortName) {
      EXPECT_FALSE(exact) << c.name;
      continue;
    }
    ASSERT_TRUE(exact) << c.name;
    EXPECT_EQ(Str(exact->name), c.shortName);
    EXPECT_EQ(exact->mixedCase, c.mixed) << c.name;
  }
}

// One set serves every case, so Long File Names.txt gets ~2 after Long File Name.txt took ~1. The
// expectations show '+', ';' and non-ASCII characters becoming '_', leading dots dropped, and the
// extension taken after the last dot.
TEST(ShortNameTest, AliasesAreLegalAndUnique) {
  ShortNameSet set;
  struct Case {
    const char* longName;
    const char* alias;
  } cases[] = {
      {"Long File Name.txt", "LONGFI~1TXT"}, {"Long File Names.txt", "LONGFI~2TXT"},
      {".hidden", "HIDDEN~1   "},            {"a+b", "A_B~1      "},
      {"semi;colon name.txt", "SEMI_C~1TXT"}, {"archive.tar.gz", "ARCHIV~1GZ "},
      {"\xF0\x9F\x98\x80.txt", "_~1     TXT"}, {"...", "_~1        "},
      {"caf\xC3\xA9-cr\xC3\xA8me.txt", "CAF_-C~1TXT"},
  };
  for (const Case& c : cases) EXPECT_EQ(Str(set.MakeAlias(U16(c.longName))), c.alias) << c.longName;
}

TEST(ShortNameTest, AliasNumbersGrowIntoTheBasis) {
  ShortNameSet set;
  std::string last;
  // Aliases 1 to 9 are MANYFI~n. The tenth needs ~10, which is three characters, so the basis
  // shrinks to five: MANYF~10.
  for (int i = 0; i < 10; ++i) last = Str(set.MakeAlias(u"many files here.txt"));
  EXPECT_EQ(last, "MANYF~10TXT");
}

TEST(LongNameTest, PiecesHoldThirteenUnitsWithTerminatorAndPadding) {
  // abcdefghij.kl is exactly 13 units, so it fits in one piece with order 0x40 | 1. Its 13th unit,
  // name3[1], is the 'l', leaving no room for a terminator.
  auto one = BuildLongNameEntries(u"abcdefghij.kl", 0x5A);
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].order, 0x41);
  EXPECT_EQ(one[0].attributes, 0x0F);
  EXPECT_EQ(one[0].checksum, 0x5A);
  EXPECT_EQ(uint16_t{one[0].name3[1]}, u'l');  // no 0x0000, no 0xFFFF

  // The name has 18 units. The first piece holds Long File Nam; the second holds e.txt in name1,
  // then the 0x0000 terminator and 0xFFFF padding to the end, with order 0x40 | 2.
  auto two = BuildLongNameEntries(u"Long File Name.txt", 0x11);
  ASSERT_EQ(two.size(), 2u);
  EXPECT_EQ(two[0].order, 0x42);  // the last piece stands first
  EXPECT_EQ(two[1].order, 0x01);
  EXPECT_EQ(uint16_t{two[1].name1[0]}, u'L');
  EXPECT_EQ(uint16_t{two[0].name1[0]}, u'e');  // character 14
  EXPECT_EQ(uint16_t{two[0].name1[4]}, u't');
  EXPECT_EQ(uint16_t{two[0].name2[0]}, 0x0000);
  for (int i = 1; i < 6; ++i) EXPECT_EQ(uint16_t{two[0].name2[i]}, 0xFFFF);
  EXPECT_EQ(uint16_t{two[0].name3[0]}, 0xFFFF);
  EXPECT_EQ(uint16_t{two[0].name3[1]}, 0xFFFF);
}

TEST(LongNameTest, Utf8IsCheckedAndSurrogatesAreMade) {
  std::u16string out;
  // A four-byte sequence becomes a surrogate pair of two units; each bad input below must be
  // refused.
  EXPECT_TRUE(Utf8ToUtf16("\xF0\x9F\x98\x80", &out));
  EXPECT_EQ(out, std::u16string({0xD83D, 0xDE00}));
  for (const char* bad : {"\xFF", "a\xC3", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xE6\x96"})
    EXPECT_FALSE(Utf8ToUtf16(bad, &out)) << bad;
}

TEST(LongNameTest, LegalNamesAndFolding) {
  // 255 units is the most a long name may hold.
  EXPECT_TRUE(IsLegalLongName(std::u16string(255, u'x')));
  EXPECT_FALSE(IsLegalLongName(std::u16string(256, u'x')));
  EXPECT_FALSE(IsLegalLongName(u"a:b"));
  EXPECT_FALSE(IsLegalLongName(u"tab\there"));
  EXPECT_EQ(FoldCase(U16("\xC3\xA4" "Bc\xC5\x82\xD0\xB6")), FoldCase(U16("\xC3\x84" "bC\xC5\x81\xD0\x96")));
  // Every script: full-width, Latin Extended-B (with its title case),
  // Armenian, circled letters, final sigma, Deseret beyond the BMP; and the
  // pairs upper-casing readers join (dotless i) and folding ones (Kelvin).
  const std::pair<const char*, const char*> same[] = {
      {"\uFF41", "\uFF21"}, {"\u01C6", "\u01C4"}, {"\u01C5", "\u01C4"}, {"\u0561", "\u0531"},
      {"\u24D0", "\u24B6"}, {"\u03C2", "\u03A3"}, {"\U00010428", "\U00010400"}, {"\u0131", "I"},
      {"\u212A", "k"}};
  for (const auto& [a, b] : same) EXPECT_EQ(FoldCase(U16(a)), FoldCase(U16(b))) << a << " " << b;
  // These show there is no one-to-many folding and no folding of width or accents: ß stays apart
  // from ss, and full-width a stays apart from a.
  const std::pair<const char*, const char*> different[] = {{"\u00DF", "ss"}, {"a", "\u00E4"}, {"\uFF41", "a"}};
  for (const auto& [a, b] : different) EXPECT_NE(FoldCase(U16(a)), FoldCase(U16(b))) << a << " " << b;
}

TEST(FolderPlanTest, RefusesWhatCannotBeStoredAndKeepsExactNames) {
  std::vector<HostEntry> entries;
  auto add = [&](std::string name, uint64_t size = 1) {
    HostEntry e;
    e.name = std::move(name);
    e.size = size;
    entries.push_back(e);
  };
  add("FILENA~1.TXT");
  add("a.txt");
  add("A.TXT");                 // twin of a.txt
  add("filename long.txt");     // alias must pass FILENA~1
  add("ReadMe.txt");
  add("bad\xFF.txt");           // not UTF-8
  add(std::string(256, 'n'));   // too long
  add("big.bin", 1ull << 32);   // 4 GiB
  size_t refused = 0;
  // Four of the eight entries are refused: A.TXT folds onto a.txt, the name with byte 0xFF is not
  // UTF-8, the 256-character name is too long, and 4 GiB exceeds FAT's limit of 4 GiB − 1. The
  // exact FILENA~1.TXT is kept without a long name, so the alias for filename long.txt moves to
  // ~2.
  auto plan = PlanFolder(entries, &refused);
  EXPECT_EQ(refused, 4u);
  ASSERT_EQ(plan.size(), 4u);
  EXPECT_EQ(Str(plan[0].shortName), "FILENA~1TXT");
  EXPECT_TRUE(plan[0].longName.empty());
  EXPECT_EQ(Str(plan[1].shortName), "A       TXT");
  EXPECT_TRUE(plan[1].longName.empty());
  EXPECT_EQ(Str(plan[2].shortName), "FILENA~2TXT");
  EXPECT_EQ(plan[2].longName, u"filename long.txt");
  EXPECT_EQ(Str(plan[3].shortName), "README  TXT");
  EXPECT_EQ(plan[3].longName, u"ReadMe.txt");
}

class FatTimeTest : public ::testing::Test {
 protected:
  // Forces TZ to UTC so the expected stamps hold on any host. TearDown restores or removes the
  // caller's TZ, and tzset makes the C library reread it each time.
  void SetUp() override {
    const char* tz = std::getenv("TZ");
    savedTz_ = tz ? tz : "";
    hadTz_ = tz != nullptr;
    setenv("TZ", "UTC", 1);
    tzset();
  }
  void TearDown() override {
    if (hadTz_)
      setenv("TZ", savedTz_.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }
  std::string savedTz_;
  bool hadTz_ = false;
};

TEST_F(FatTimeTest, TwoSecondsLaterCarriesAndTheRangeIsHeld) {
  // 2021-12-31 23:59:59 UTC plus two seconds is 2022-01-01 00:00:01.
  FatTimeStamp later = ToFatTime(1640995199 + 2);
  // The date packs year − 1980, month and day at bits 9, 5 and 0. The time holds seconds halved,
  // so the odd second 1 rounds down to 0.
  EXPECT_EQ(later.date, ((2022 - 1980) << 9) | (1 << 5) | 1);
  EXPECT_EQ(later.time, 0);
  // Before the FAT epoch the stamp holds at its first day: year field 0, month 1, day 1 and time
  // 0.
  FatTimeStamp early = ToFatTime(0);  // 1970
  EXPECT_EQ(early.date, (1 << 5) | 1);
  EXPECT_EQ(early.time, 0);
  // Past year field 127 the stamp holds at its last value: month 12, day 31, 23:59 and 29 × 2 = 58
  // seconds.
  FatTimeStamp late = ToFatTime(7258118400);  // 2200-01-01
  EXPECT_EQ(late.date, (127 << 9) | (12 << 5) | 31);
  EXPECT_EQ(late.time, (23 << 11) | (59 << 5) | 29);
}

}  // namespace
}  // namespace trevik::fatcopy
