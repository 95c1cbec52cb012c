#include <gtest/gtest.h>

#include "app/core/cell_text.h"
#include "app/core/version_info.h"

namespace trevik {
namespace {

int TenPerChar(const std::string& text) { return static_cast<int>(text.size()) * 10; }

TEST(CellText, ElisionRules) {
  EXPECT_EQ(ElideCellText("abcd", 48, TenPerChar), "abcd");       // 40 = 48 - 8 fits exactly
  EXPECT_EQ(ElideCellText("abcdef", 48, TenPerChar), "a...");     // the result fits too
  EXPECT_EQ(ElideCellText("abcdefgh", 68, TenPerChar), "abc...");  // cut to 6, one more, then to fit
  EXPECT_EQ(ElideCellText("abcdef", 5, TenPerChar), "...");       // never fits
  EXPECT_EQ(ElideCellText("", 5, TenPerChar), "");
}

TEST(CellText, HeaderTitlesEndWithAnEllipsis) {
  EXPECT_EQ(EndEllipsisText("Capacity", 80, TenPerChar), "Capacity");  // fits exactly
  EXPECT_EQ(EndEllipsisText("Write Protect", 50, TenPerChar), "Wr...");
  EXPECT_EQ(EndEllipsisText("Write Protect", 20, TenPerChar), "...");
}

// The version the build gives the project ("1.0.0"), in the version
// resource's form ("1, 0, 0, 0").
std::string BuildVersionAsResource() {
  std::string text = TREVIK_TEST_PROJECT_VERSION;
  for (size_t at = text.find('.'); at != std::string::npos; at = text.find('.', at)) text.replace(at, 1, ", ");
  return text + ", 0";
}

TEST(VersionInfo, AboutTextsComeFromTheBuild) {
  const std::string version = BuildVersionAsResource();
  EXPECT_EQ(QueryVersionString("FileVersion"), version);
  EXPECT_EQ(QueryVersionString("ProductVersion"), version);
  EXPECT_EQ(GetVersionText(), "Version " + version + " (Build 0)");
  GetVersionText();
  EXPECT_EQ(VersionTextBuilds(), 1);
  EXPECT_EQ(QueryVersionString("NoSuchKey"), "");
}

}  // namespace
}  // namespace trevik
