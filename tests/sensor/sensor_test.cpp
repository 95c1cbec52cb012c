// The fingerprint-sensor step: frame conversion, the built-in judge, the
// plug-in judge and the step on emulated QD427 disks.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "devlink/device_record.h"
#include "devlink/identify/identify_device.h"
#include "devlink/stop_flag.h"
#include "engine/sensor/sensor_checker.h"
#include "engine/sensor/sensor_frame.h"
#include "engine/sensor/sensor_plugin.h"
#include "engine/sensor/verify_sensor.h"
#include "params/device_param_record.h"
#include "tests/support/emulator_fixture.h"
#include "tests/support/test_support.h"

namespace trevik {
namespace {

// The sensor frame is 192 columns by 16 rows; the conversion test's index arithmetic depends on
// these numbers.
constexpr int kWidth = 192, kHeight = 16;
using Frame = std::vector<uint8_t>;

// A pseudo-random frame of g_sensorFrameBytes pixels, each 40 + 0..179, so no pixel is black or
// saturated. The same seed always gives the same frame.
Frame Textured(unsigned seed = 7) {
  std::mt19937 random(seed);
  Frame frame(g_sensorFrameBytes);
  for (auto& p : frame) p = uint8_t(40 + random() % 180);
  return frame;
}

// The raw buffer holds the frame column by column, with column i, row j at i*16+j. The converted
// frame holds it row by row with the columns mirrored and every byte inverted. For example, raw[0]
// = 0 lands at frame[191] as ~0 = 0xFF.
TEST(SensorFrameTest, ConvertsColumnsIntoInvertedRows) {
  std::vector<uint8_t> raw(kSensorBufferBytes, 0);
  // The pattern k*7 + k/256, truncated to a byte, gives neighbouring pixels different values, so a
  // wrong index shows up as a wrong byte.
  for (int k = 0; k < kWidth * kHeight; ++k) raw[k] = uint8_t(k * 7 + k / 256);
  raw[0] = 0x00;
  Frame frame(kSensorBufferBytes);
  ConvertSensorFrame(raw.data(), frame.data());
  EXPECT_EQ(frame[191], 0xFF) << "column 0, row 0 lands at the end of row 0";
  for (int i = 0; i < kWidth; ++i)
    for (int j = 0; j < kHeight; ++j)
      ASSERT_EQ(frame[j * kWidth + kWidth - 1 - i], uint8_t(~raw[i * kHeight + j])) << i << "," << j;
}

// Only the textured frame passes. A flat frame is refused, and so is one with a single flat row
// (bytes 5*192 to 6*192), one with column 17 at 0x42 in all 16 rows, or one whose first half is
// white.
TEST(BuiltInSensorCheckerTest, JudgesFirstFrames) {
  const BuiltInSensorChecker checker;
  struct Case { const char* name; Frame frame; bool accepted; };
  Frame stuckRow = Textured(), stuckColumn = Textured(), halfWhite = Textured();
  std::fill(stuckRow.begin() + 5 * kWidth, stuckRow.begin() + 6 * kWidth, 0x80);
  for (int j = 0; j < kHeight; ++j) stuckColumn[j * kWidth + 17] = 0x42;
  std::fill(halfWhite.begin(), halfWhite.begin() + g_sensorFrameBytes / 2, 0xFF);
  const Case cases[] = {
      {"textured", Textured(), true},
      {"uniform", Frame(g_sensorFrameBytes, 0x80), false},
      {"saturated", Frame(g_sensorFrameBytes, 0xFF), false},
      {"black", Frame(g_sensorFrameBytes, 0x00), false},
      {"stuck row", stuckRow, false},
      {"stuck column", stuckColumn, false},
      {"half white", halfWhite, false},
  };
  for (const Case& c : cases) EXPECT_EQ(checker.AcceptsFirstFrame(c.frame.data()), c.accepted) << c.name;
}

TEST(BuiltInSensorCheckerTest, JudgesSecondFrames) {
  const BuiltInSensorChecker checker;
  Frame grey(g_sensorFrameBytes, 0x80);
  // Grey values spread over 0x7C..0x84 (0x7C + i % 9) are accepted, while flat 0xFF, 0x00 and 0x10
  // frames are refused.
  for (size_t i = 0; i < grey.size(); ++i) grey[i] = uint8_t(0x7C + i % 9);
  EXPECT_TRUE(checker.AcceptsSecondFrame(grey.data()));
  EXPECT_FALSE(checker.AcceptsSecondFrame(Frame(g_sensorFrameBytes, 0xFF).data()));
  EXPECT_FALSE(checker.AcceptsSecondFrame(Frame(g_sensorFrameBytes, 0x00).data()));
  EXPECT_FALSE(checker.AcceptsSecondFrame(Frame(g_sensorFrameBytes, 0x10).data()));
}

// The library built from test_sensor_plugin.cpp accepts a first frame only when frame[0] is 0x11,
// and it accepts every second frame.
TEST(SensorPluginTest, LoadsTheTwoTestsOfALibrary) {
  std::string error;
  auto checker = LoadSensorCheckerPlugin(TREVIK_TEST_SENSOR_PLUGIN, &error);
  ASSERT_TRUE(checker) << error;
  Frame frame(g_sensorFrameBytes, 0);
  EXPECT_FALSE(checker->AcceptsFirstFrame(frame.data()));
  frame[0] = 0x11;
  EXPECT_TRUE(checker->AcceptsFirstFrame(frame.data()));
  EXPECT_TRUE(checker->AcceptsSecondFrame(frame.data()));
}

// The active judge is one program-wide choice, so the order here matters. A missing file fails
// with an error naming its path, and the emulator library fails with an error naming the missing
// first-test symbol; both leave the built-in judge active. The empty path at the end goes back to
// the built-in judge for later tests.
TEST(SensorPluginTest, ALibraryThatCannotServeLeavesTheActiveJudge) {
  ASSERT_NE(dynamic_cast<const BuiltInSensorChecker*>(&ActiveSensorChecker()), nullptr)
      << "the program starts with the built-in judge";
  std::string error;
  EXPECT_FALSE(UseSensorCheckerPlugin("/nonexistent/libnosensor.so", &error));
  EXPECT_NE(error.find("/nonexistent/libnosensor.so"), std::string::npos) << error;
  EXPECT_FALSE(UseSensorCheckerPlugin(TREVIK_EMULATOR_PATH, &error));
  EXPECT_NE(error.find(kSensorFirstTestSymbol), std::string::npos) << error;
  EXPECT_NE(dynamic_cast<const BuiltInSensorChecker*>(&ActiveSensorChecker()), nullptr);

  ASSERT_TRUE(UseSensorCheckerPlugin(TREVIK_TEST_SENSOR_PLUGIN, &error)) << error;
  EXPECT_EQ(dynamic_cast<const BuiltInSensorChecker*>(&ActiveSensorChecker()), nullptr);
  ASSERT_TRUE(UseSensorCheckerPlugin("", &error));
  EXPECT_NE(dynamic_cast<const BuiltInSensorChecker*>(&ActiveSensorChecker()), nullptr);
}

// enable is the FingerPrintEnable byte. sensorCommands counts commands with opcode 0xCF.
// otherErrors is the error word without DEVERR_SENSOR after the step.
struct SensorCase {
  const char* name;
  const char* rigLines;
  char enable;
  bool sensorError;
  size_t sensorCommands;  // CF commands sent
  uint32_t otherErrors = 0;
  uint32_t earlierErrors = 0;  // left in the error word by the steps before
};
// A failing case names itself in the log by its name.
void PrintTo(const SensorCase& c, std::ostream* out) { *out << c.name; }

class VerifySensorTest : public ::testing::TestWithParam<SensorCase> {};

// The trace is cleared after identification, so only the commands VerifySensor sends are counted.
TEST_P(VerifySensorTest, JudgesTheEmulatedSensor) {
  const SensorCase& c = GetParam();
  test::CapturedOutput output;
  test::EmulatorFixture emu(std::string("[port 0]\ncontroller = QD21\npreset = large64\n") + c.rigLines);
  ASSERT_TRUE(emu.ok()) << emu.error();
  // The stop flag is cleared so that a flag left by an earlier test cannot cut the step short.
  g_stopFlag = 0;
  DeviceRecord record;
  record.Clear(0);
  IdentifyDevice(&record);
  ASSERT_EQ(record.Errors(), 0u);
  // g_param427 is global, so it is zeroed before the case sets the enable byte and again at the
  // end, so that no other test sees this case's value.
  std::memset(&g_param427, 0, sizeof g_param427);
  g_param427.FingerPrintEnable = c.enable;
  record.SetPhase(PHASE_CLEAR_BLK);
  record.AddError(c.earlierErrors);
  emu.ClearTrace(0);

  VerifySensor(record);

  size_t sensorCommands = 0;
  for (const auto& e : emu.Trace(0)) sensorCommands += e.opcode == 0xCF;
  EXPECT_EQ(sensorCommands, c.sensorCommands);
  EXPECT_EQ((record.Errors() & DEVERR_SENSOR) != 0, c.sensorError);
  EXPECT_EQ(record.Errors() & ~DEVERR_SENSOR, c.otherErrors);
  // The phase moves on to PHASE_VERIFY_SENSOR only when the enable byte is '1'; '0' and '\0' leave
  // PHASE_CLEAR_BLK and send no command.
  EXPECT_EQ(record.phase.load(), c.enable == '1' ? PHASE_VERIFY_SENSOR : PHASE_CLEAR_BLK);
  std::memset(&g_param427, 0, sizeof g_param427);
}

// A good sensor takes 4 CF commands, while a dead or saturated one is refused after 2. A rig with
// no sensor answering fails after 1 command with DEVERR_COMMAND as well. The last case shows that
// a DEVERR_COMMAND left by an earlier step is kept and does not turn into a sensor error.
INSTANTIATE_TEST_SUITE_P(
    Sensors, VerifySensorTest,
    ::testing::Values(SensorCase{"Good", "", '1', false, 4},
                      SensorCase{"Dead", "fault = sensorDead\n", '1', true, 2},
                      SensorCase{"Saturated", "fault = sensorSaturated\n", '1', true, 2},
                      SensorCase{"Disabled", "fault = sensorDead\n", '0', false, 0},
                      SensorCase{"NotSet", "", '\0', false, 0},
                      SensorCase{"NoSensorAnswers", "sensor = 0\n", '1', true, 1, DEVERR_COMMAND},
                      SensorCase{"GoodAfterAnEarlierFailedCommand", "", '1', false, 4, DEVERR_COMMAND,
                                 DEVERR_COMMAND}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace trevik
