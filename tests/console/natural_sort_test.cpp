#include "app/core/natural_sort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace trevik {
namespace {

TEST(NaturalSort, PortRowsSortByNumber) {
  std::vector<std::string> rows = {"Port 9", "Port 10", "Port 2"};
  std::sort(rows.begin(), rows.end(), [](auto& a, auto& b) { return NaturalCompare(a, b) < 0; });
  EXPECT_EQ(rows, (std::vector<std::string>{"Port 2", "Port 9", "Port 10"}));
}

TEST(NaturalSort, Cases) {
  struct Case {
    const char* a;
    const char* b;
    int expected;
  } cases[] = {
      {"abc", "abd", -1},           // no digits: plain text
      {"A1", "B1", -1},             // prefixes differ: whole texts
      {"B1", "A2", 1},              // prefixes differ, the number does not decide
      {"x5", "x5", 0},              // equal
      {"x05", "x5", -1},            // equal values: whole texts decide
      {"Port", "Port5", -1},        // a text without digits counts as 0
      // Runs longer than any integer compare by value without overflow.
      {"SN123456789012345678901", "SN99999999999999999999", 1},
      {"SN00000000000000000000009", "SN10", -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NaturalCompare(c.a, c.b), c.expected) << c.a << " vs " << c.b;
    EXPECT_EQ(NaturalCompare(c.b, c.a), -c.expected) << c.b << " vs " << c.a;
  }
}

}  // namespace
}  // namespace trevik
