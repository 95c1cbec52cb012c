// Morlan.inf as the eject reads it.
#include <gtest/gtest.h>

#include "devlink/eject/morlan_inf.h"

namespace trevik {
namespace {

// One text for ParseMorlanInf with what it must yield: whether a DeviceCount was read, whether it
// was nonchk, and the ids listed in order.
struct SessionCase {
  const char* name;
  const char* text;
  bool hasCount;
  bool nonChk;
  // Expected listedIds, in key order; a key missing under the count shows as "0".
  std::vector<std::string> ids;
};

std::string Name(const SessionCase& c) { return c.name; }
// Lets gtest show a failing case by its name rather than its raw bytes.
void PrintTo(const SessionCase& c, std::ostream* out) { *out << Name(c); }

class MorlanInfCase : public ::testing::TestWithParam<SessionCase> {};

TEST_P(MorlanInfCase, ReadsTheDeviceSession) {
  const SessionCase& c = GetParam();
  const MorlanDeviceSession session = ParseMorlanInf(c.text);
  EXPECT_EQ(session.deviceCount.has_value(), c.hasCount);
  EXPECT_EQ(session.nonChk, c.nonChk);
  EXPECT_EQ(session.listedIds, c.ids);
}

// Among the cases, a count of nonchk, zero or below lists no ids even with keys present, the
// leading digits of a count are read ("1abc" gives 1), and the first of a repeated key wins.
INSTANTIATE_TEST_SUITE_P(
    Texts, MorlanInfCase,
    ::testing::Values(
        SessionCase{"Listed", "[DeviceSession]\r\nDeviceCount=2\r\n1=USB\\VID_1234&PID_0001\r\n2=USB\\VID_1234&PID_0002\r\n",
                    true, false, {"USB\\VID_1234&PID_0001", "USB\\VID_1234&PID_0002"}},
        SessionCase{"MissingKeyGivesZero", "[DeviceSession]\nDeviceCount=2\n1=USB\\VID_1234&PID_0001\n", true, false,
                    {"USB\\VID_1234&PID_0001", "0"}},
        SessionCase{"NonChkInLowerCase", "[devicesession]\ndevicecount = nonchk\n1=USB\\VID_1\n", true, true, {}},
        SessionCase{"BlanksQuotesAndComments", "; bulk driver\n[ DeviceSession ]\n DeviceCount = 1 \n 1 = \"USB\\VID_AAAA&PID_BBBB\" \n",
                    true, false, {"USB\\VID_AAAA&PID_BBBB"}},
        SessionCase{"FirstOccurrenceCounts", "[DeviceSession]\nDeviceCount=1\n1=first\n1=second\n", true, false, {"first"}},
        SessionCase{"OtherSectionIgnored", "[Other]\nDeviceCount=3\n[DeviceSession]\n1=x\n", false, false, {}},
        SessionCase{"EmptyCountIsNone", "[DeviceSession]\nDeviceCount=\n", false, false, {}},
        SessionCase{"ZeroCount", "[DeviceSession]\nDeviceCount=0\n1=x\n", true, false, {}},
        SessionCase{"NegativeCount", "[DeviceSession]\nDeviceCount=-4\n", true, false, {}},
        SessionCase{"DigitsThenText", "[DeviceSession]\nDeviceCount=1abc\n1=x\n", true, false, {"x"}},
        SessionCase{"NoFile", "", false, false, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// A count past any integer and a 400-character value: the list stops at kMaxListedHardwareIds
// entries, and each id is cut to kMaxHardwareIdLength.
TEST(MorlanInf, HugeCountsAndLongValuesStayBounded) {
  const MorlanDeviceSession session =
      ParseMorlanInf("[DeviceSession]\nDeviceCount=99999999999999999999\n1=" + std::string(400, 'A') + "\n");
  ASSERT_EQ(session.listedIds.size(), static_cast<size_t>(kMaxListedHardwareIds));
  EXPECT_EQ(session.listedIds[0].size(), kMaxHardwareIdLength);
  // Key 2 is absent, so its entry is "0", as in MissingKeyGivesZero.
  EXPECT_EQ(session.listedIds[1], "0");
}

}  // namespace
}  // namespace trevik
