/*
 * Checks two parameter-file text helpers: reading hex text as a 32-bit int, and resolving
 * parameter paths with Windows separators against an overridden program folder.
 */
#include <gtest/gtest.h>

#include "params/file/hex_text.h"
#include "params/file/param_path.h"
#include "shared/platform/program_folder.h"

namespace trevik {
namespace {

TEST(HexTextToInt, TakesLeadingHexDigitsOnly) {
  struct Case {
    const char* text;
    int32_t value;
  } cases[] = {
      {"1F", 31},        {"1f", 31},  {"1F 23", 31}, {"FF", 255},       {"", 0},
      {"5\r\n", 5},      {"0\r\n", 0}, {"g1", 0},    {"FFFFFFFF", -1},  {"100000001", 1},
      {"aB", 0xAB},
  };
  // The expected values show that parsing stops at the first non-hex character, gives 0 when there
  // is none, and keeps only the low 32 bits, so FFFFFFFF reads as -1 and 100000001 as 1.
  for (const Case& c : cases) EXPECT_EQ(HexTextToInt(c.text), c.value) << c.text;
}

TEST(ResolveParamPath, WindowsPathsAndTheProgramFolder) {
  OverrideProgramFolder("/opt/trevik");
  EXPECT_EQ(ResolveParamPath("defq26.eep"), "/opt/trevik/defq26.eep");
  EXPECT_EQ(ResolveParamPath(".\\defq26.eep"), "/opt/trevik/defq26.eep");
  EXPECT_EQ(ResolveParamPath("./defq26.eep"), "/opt/trevik/defq26.eep");
  EXPECT_EQ(ResolveParamPath("sub\\x.eep"), "sub/x.eep");
  EXPECT_EQ(ResolveParamPath("/srv/eep/x.eep"), "/srv/eep/x.eep");
  EXPECT_EQ(ResolveParamPath("/srv/line\\one.eep"), "/srv/line\\one.eep");  // chosen in a dialog
  EXPECT_EQ(ResolveParamPath("\\Program Files\\x.eep"), "/Program Files/x.eep");
  EXPECT_EQ(ResolveParamPath(""), "");
  // Clears the override so that later tests use the real program folder.
  OverrideProgramFolder("");
}

}  // namespace
}  // namespace trevik
