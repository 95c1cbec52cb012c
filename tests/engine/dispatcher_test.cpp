/*
 * Tests RunFlow's ordering and ending rules with fake steps in place of the real ones. Each fake
 * step logs its name, sets PHASE_STRESS at 40 percent, and can add error bits or raise the stop
 * flag after it ran. The expected orders are hand-written name lists per family, reached through
 * the chip codes in kFamilies. The tests cover several rules. An error or a stop ends a flow after
 * the step that caused it, though the QD427 flow still runs its three always-steps.
 * DEVERR_RESERVE_EXCEEDED alone does not end a flow. A flow with an unbound step runs nothing. A
 * finished flow ends with PHASE_NONE and 0 percent.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "devlink/device_record.h"
#include "devlink/stop_flag.h"
#include "engine/dispatch/dispatcher.h"

namespace trevik {
namespace {

using Names = std::vector<std::string>;

// Steps that only record their name and, when asked, set error bits or the
// stop flag while they run.
struct FakeSteps {
  // Names of the steps that ran, in order.
  Names ran;
  // Step name mapped to the error bits that step adds to the record.
  std::map<std::string, uint32_t> errorsSetBy;
  // Name of the step after which the stop flag is raised; an empty name matches none.
  std::string stopsAfter;
  StepSet set;

  FakeSteps() {
    // Entry 0 is left unbound; only ids 1..kStepCount-1 get fakes.
    for (int i = 1; i < kStepCount; ++i) {
      auto id = static_cast<StepId>(i);
      // The lambda captures `this`, so a FakeSteps must stay where it was built. A copy's bindings
      // would still log into the original.
      set[id] = [this, id](DeviceRecord& record) {
        std::string name = StepName(id);
        ran.push_back(name);
        // Every fake leaves phase and percent non-zero, so the checks for PHASE_NONE and 0 at the
        // end show that RunFlow resets them.
        record.SetPhase(PHASE_STRESS, 40);
        if (auto it = errorsSetBy.find(name); it != errorsSetBy.end()) record.AddError(it->second);
        if (name == stopsAfter) g_stopFlag = 1;
      };
    }
  }
};

const Names kFlow426 = {"InitEraseBlocks", "CheckBadBlocks426", "CheckBadBlocks",     "RunStressTest", "EraseAllBlocks",
                        "UpdateUSBInfo",   "FormatFatVolume426", "CopyFiles",         "CheckUSBInfo",  "CheckDiskFormat"};
const Names kFlow421 = {"PreCheck421",    "InitEraseBlocks",    "CheckBadBlocks421", "CheckBadBlocks",
                        "UpdateUSBInfo",  "RunStressTest",      "EraseAllBlocks",    "FormatFatVolume421",
                        "CopyFiles",      "ClearBlocks421",     "CheckUSBInfo",      "CheckDiskFormat"};
const Names kFlow427 = {"InitEraseBlocks427", "CheckBadBlocks427",  "UpdateUSBInfo427", "RunStressTest427",
                        "EraseAllBlocks427",  "FormatFatVolume427", "CopyFiles427",     "ClearBlocks427",
                        "VerifySensor",       "CheckUSBInfo",       "CheckDiskFormat",  "UpdateUSBPage4Info"};
const Names kFlowJQMUFD = {"InitEraseBlocksJQMUFD", "CheckBadBlocksJQMUFD",   "UpdateUSBInfoJQMUFD",
                           "RunStressTestJQMUFD",   "EraseAllBlocksJQMUFD",   "FormatFatVolumeJQMUFD",
                           "CopyFilesJQMUFD",       "CheckUSBInfo",           "CheckDiskFormat"};
// These steps of the QD427 flow run even after an error or a stop, in their place in flow order.
const Names kAlwaysIn427 = {"ClearBlocks427", "VerifySensor", "UpdateUSBPage4Info"};

struct FamilyCase {
  uint8_t chipCode;
  const Names* flow;
};
// Both 0x81 and 0x10 take the QD426 flow.
const FamilyCase kFamilies[] = {{0x81, &kFlow426}, {0x10, &kFlow426}, {0x13, &kFlow421}, {0x21, &kFlow427},
                                {0x72, &kFlowJQMUFD}};

class DispatcherTest : public ::testing::Test {
 protected:
  // g_stopFlag is global, so it is cleared on both sides of every test.
  void SetUp() override { g_stopFlag = 0; }
  void TearDown() override { g_stopFlag = 0; }

  // The record is cleared before each run, so error bits and run state from an earlier loop pass
  // do not carry over. The flash type defaults to 0x25.
  void Run(uint8_t chipCode, uint16_t flashType = 0x25) {
    record_.Clear(0);
    record_.chipCode = chipCode;
    record_.flashType = flashType;
    RunFlow(StartFlowFor(chipCode), fake_.set, record_);
  }

  // The steps of `flow` up to and including `last`, then the steps that run
  // whatever went before.
  static Names PrefixThenAlways(const Names& flow, const std::string& last) {
    Names expected;
    // `last` must be in `flow`, because `end` is one past it. For kFlow427 with last
    // "RunStressTest427", the result is the first four names followed by ClearBlocks427,
    // VerifySensor and UpdateUSBPage4Info. Other flows contain none of the always-steps, so for
    // them the result is the prefix alone.
    auto end = std::find(flow.begin(), flow.end(), last) + 1;
    expected.assign(flow.begin(), end);
    for (auto it = end; it != flow.end(); ++it)
      if (std::count(kAlwaysIn427.begin(), kAlwaysIn427.end(), *it)) expected.push_back(*it);
    return expected;
  }

  FakeSteps fake_;
  DeviceRecord record_;
};

TEST_F(DispatcherTest, EachFamilyRunsItsStepsInOrderAndEndsDone) {
  for (const auto& family : kFamilies) {
    fake_.ran.clear();
    Run(family.chipCode);
    EXPECT_EQ(fake_.ran, *family.flow) << std::hex << int(family.chipCode);
    EXPECT_EQ(record_.GetRunState(), RUN_DONE);
    EXPECT_EQ(record_.phase.load(), PHASE_NONE);
    EXPECT_EQ(record_.percent.load(), 0u);
  }
}

// Every step of every flow is made to fail in turn with DEVERR_BAD_BLOCKS. The run must still end
// RUN_DONE, not stopped.
TEST_F(DispatcherTest, AnErrorBitEndsTheFlowAfterTheFailingStepButTheAlwaysStepsRun) {
  for (const auto& family : kFamilies) {
    for (const std::string& failing : *family.flow) {
      fake_.ran.clear();
      fake_.errorsSetBy = {{failing, DEVERR_BAD_BLOCKS}};
      Run(family.chipCode);
      Names expected = PrefixThenAlways(*family.flow, failing);
      // The first QD426 scan tests only the stop flag.
      if (family.flow == &kFlow426 && failing == "InitEraseBlocks") expected.push_back("CheckBadBlocks426");
      EXPECT_EQ(fake_.ran, expected) << std::hex << int(family.chipCode) << " " << failing;
      EXPECT_EQ(record_.GetRunState(), RUN_DONE);
    }
  }
}

// Every step of every flow raises the stop flag in turn, which must give the same cut as an error
// but RUN_STOPPED.
TEST_F(DispatcherTest, AStopEndsTheFlowAfterTheStoppingStepAndEndsStopped) {
  for (const auto& family : kFamilies) {
    for (const std::string& stopping : *family.flow) {
      fake_.ran.clear();
      g_stopFlag = 0;
      fake_.stopsAfter = stopping;
      Run(family.chipCode);
      EXPECT_EQ(fake_.ran, PrefixThenAlways(*family.flow, stopping)) << std::hex << int(family.chipCode) << " " << stopping;
      EXPECT_EQ(record_.GetRunState(), RUN_STOPPED);
    }
  }
}

// Every step any production flow uses must have a function bound.
TEST(StepBindings, EveryStepOfEveryFlowHasItsFunction) {
  std::vector<std::string> unbound;
  for (StepId id : UnboundSteps(ProductionSteps())) unbound.push_back(StepName(id));
  EXPECT_EQ(unbound, std::vector<std::string>{});
}

// A step left without a function is never passed over: the disk runs no step
// of its flow and ends with an error.
TEST_F(DispatcherTest, AFlowWithAnUnboundStepRunsNothingAndFails) {
  // The QD426 and QD421 flows use this id, so both refuse to start and set DEVERR_COMMAND.
  fake_.set[StepId::kRunStressTest] = nullptr;
  EXPECT_EQ(UnboundSteps(fake_.set), std::vector<StepId>{StepId::kRunStressTest});
  for (uint8_t chipCode : {0x81, 0x13}) {
    fake_.ran.clear();
    Run(chipCode);
    EXPECT_EQ(fake_.ran, Names{}) << std::hex << int(chipCode);
    EXPECT_EQ(record_.Errors(), uint32_t{DEVERR_COMMAND});
    EXPECT_EQ(record_.GetRunState(), RUN_DONE);
  }
  fake_.ran.clear();
  Run(0x21);  // the QD427 flow has no stress step of that id
  EXPECT_EQ(fake_.ran, kFlow427);
}

// Every step adds only DEVERR_RESERVE_EXCEEDED, and every flow must still run to its end.
TEST_F(DispatcherTest, ReserveExceededAloneLetsEveryFlowGoOn) {
  for (const auto& family : kFamilies) {
    fake_.ran.clear();
    fake_.errorsSetBy.clear();
    for (const auto& name : *family.flow) fake_.errorsSetBy[name] = DEVERR_RESERVE_EXCEEDED;
    Run(family.chipCode);
    EXPECT_EQ(fake_.ran, *family.flow);
    EXPECT_EQ(record_.Errors(), uint32_t{DEVERR_RESERVE_EXCEEDED});
  }
}

// The error is set before the flow starts, yet the first QD426 scan still runs and nothing after
// it does.
TEST_F(DispatcherTest, Qd426ErrorBeforeTheFirstStepStillRunsTheFirstScan) {
  record_.Clear(0);
  record_.chipCode = 0x82;
  record_.AddError(DEVERR_COMMAND);
  RunFlow(StartFlowFor(0x82), fake_.set, record_);
  EXPECT_EQ(fake_.ran, Names{"CheckBadBlocks426"});
}

// Unlike an error in InitEraseBlocks, a stop there also skips CheckBadBlocks426.
TEST_F(DispatcherTest, Qd426StopDuringInitEraseEndsBeforeTheScan) {
  fake_.stopsAfter = "InitEraseBlocks";
  Run(0x81);
  EXPECT_EQ(fake_.ran, Names{"InitEraseBlocks"});
  EXPECT_EQ(record_.GetRunState(), RUN_STOPPED);
}

TEST_F(DispatcherTest, Qd426OnMultiPlaneFlashSkipsTheStressTest) {
  // Flash type 0x72 drops only RunStressTest from the QD426 flow.
  Run(0x81, 0x72);
  Names expected = kFlow426;
  expected.erase(std::find(expected.begin(), expected.end(), "RunStressTest"));
  EXPECT_EQ(fake_.ran, expected);
}

// Stopped before any step, chip code 0x20 still runs its three always-steps.
TEST_F(DispatcherTest, Qd427StoppedBeforeTheFirstStepRunsOnlyTheAlwaysSteps) {
  g_stopFlag = 1;
  Run(0x20);
  EXPECT_EQ(fake_.ran, kAlwaysIn427);
  EXPECT_EQ(record_.GetRunState(), RUN_STOPPED);
}

TEST_F(DispatcherTest, StoppedBeforeTheFirstStepOtherFamiliesRunNothing) {
  for (uint8_t code : {0x81, 0x13, 0x72}) {
    g_stopFlag = 1;
    Run(code);
    EXPECT_TRUE(fake_.ran.empty());
    EXPECT_EQ(record_.GetRunState(), RUN_STOPPED);
  }
}

TEST_F(DispatcherTest, CodeOfNoFamilyRunsNoStepAndEndsDone) {
  Run(0x30);
  EXPECT_TRUE(fake_.ran.empty());
  EXPECT_EQ(record_.GetRunState(), RUN_DONE);
}

// A failed info check does not end the quick-test flow: the format check and RunQuickStress still
// run, and the flow ends RUN_DONE.
TEST_F(DispatcherTest, QuickTestRunsTheFormatCheckAfterAFailedInfoCheck) {
  fake_.errorsSetBy = {{"CheckUSBInfo", DEVERR_INFO_CHECK}};
  record_.Clear(0);
  RunFlow(QuickTestFlow(), fake_.set, record_);
  EXPECT_EQ(fake_.ran, (Names{"CheckUSBInfo", "CheckDiskFormat", "RunQuickStress"}));
  EXPECT_EQ(record_.GetRunState(), RUN_DONE);
}

// The stop after CheckDiskFormat keeps RunQuickStress from running. Phase goes back to PHASE_NONE
// even though the fake step set PHASE_STRESS.
TEST_F(DispatcherTest, QuickTestStopsBeforeTheNextStep) {
  fake_.stopsAfter = "CheckDiskFormat";
  record_.Clear(0);
  RunFlow(QuickTestFlow(), fake_.set, record_);
  EXPECT_EQ(fake_.ran, (Names{"CheckUSBInfo", "CheckDiskFormat"}));
  EXPECT_EQ(record_.GetRunState(), RUN_STOPPED);
  EXPECT_EQ(record_.phase.load(), PHASE_NONE);
}

}  // namespace
}  // namespace trevik
