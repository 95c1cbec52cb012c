/*
 * Tests the worker bodies on one emulated disk: the LED test, the quick test, the start flow's
 * geometry check, the choice of restore and erase bodies, and a whole Start for each controller
 * family. Each test builds an EngineDisk from a one-disk rig and clears the port-0 trace. It then
 * runs a body directly or on a LaunchWorker thread. It judges the result by the traced commands,
 * the record's error bits, run state, phase and percent. The looping LED test is ended by setting
 * the global stop flag from the test thread once the trace is long enough.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "engine/bodies/test_bodies.h"
#include "engine/bodies/worker_launch.h"
#include "engine/dispatch/dispatcher.h"
#include "engine/dispatch/flow.h"
#include "engine/dispatch/step_id.h"
#include "engine/dispatch/step_set.h"
#include "engine/erase/erase_disk.h"
#include "engine/restore/restore_bodies.h"
#include "params/precheck/start_precheck.h"
#include "tests/engine/engine_disk.h"

namespace trevik {
namespace {

using test::EngineDisk;
using test::OneDiskRig;

// The LED test runs on its own thread while this thread polls the trace. Every traced command must
// be opcode F8 at address 512. Percent is set to 7 before launch and must still be 7 at the end,
// so the body leaves percent as it found it.
TEST(LedTestTest, ReadsBlockTwoUntilStoppedAndEndsDone) {
  EngineDisk disk(OneDiskRig("QD21", "large64"));
  disk.emu.ClearTrace(0);
  disk.record.SetPhase(PHASE_NONE, 7);
  std::thread worker = LaunchWorker(RunLedTest, disk.record);
  while (disk.emu.Trace(0).size() < 6) std::this_thread::yield();
  // Only set once six commands are traced. This ends the loop the worker is in, so join can
  // return.
  g_stopFlag = 1;
  worker.join();
  const auto reads = disk.Commands();
  ASSERT_GE(reads.size(), 6u);
  for (const auto& read : reads) EXPECT_EQ(read, "F8:512");
  EXPECT_EQ(disk.emu.Trace(0)[0].count, 32u);  // 64 KB of 2048-byte pages
  EXPECT_EQ(disk.record.GetRunState(), RUN_DONE);
  EXPECT_EQ(disk.record.percent.load(), 7u);
}

// A zero page size gives no read size, so the body returns at once without a thread. It sends
// nothing, flags DEVERR_BAD_BLOCKS and still ends RUN_DONE.
TEST(LedTestTest, APageSizeThatGivesNoReadSizeEndsAtOnce) {
  EngineDisk disk(OneDiskRig("QD21", "large64"));
  disk.record.pageSize = 0;
  disk.emu.ClearTrace(0);
  RunLedTest(disk.record);
  EXPECT_TRUE(disk.Commands().empty());
  EXPECT_TRUE(disk.record.Errors() & DEVERR_BAD_BLOCKS);
  EXPECT_EQ(disk.record.GetRunState(), RUN_DONE);
}

TEST(QuickTestTest, RunsItsStepsAndKeepsTheDiskData) {
  EngineDisk disk(OneDiskRig("QD21", "large64"));
  std::vector<uint8_t> data(2048 * 512);
  // Byte i holds i / 3 cut to 8 bits. For example, byte 300 holds 100 and byte 768 holds 0, so
  // neighbouring sectors differ and a restore to the wrong place would show.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i / 3);
  ASSERT_TRUE(disk.emu.WriteSectors(0, 0, data));
  LaunchWorker(RunQuickTest, disk.record).join();
  EXPECT_FALSE(disk.record.Errors() & DEVERR_STRESS);
  EXPECT_EQ(disk.record.GetRunState(), RUN_DONE);
  EXPECT_EQ(disk.record.phase.load(), PHASE_NONE);
  // The quick test must leave all 2048 sectors exactly as written.
  EXPECT_TRUE(disk.emu.ReadSectors(0, 0, 2048) == data);
}

// Each case spoils one geometry field after identification. Examples are five chips, a zero
// stride, or totalBlocks one past kMaxMapBlocks. The Start must then send no command and leave
// DEVERR_BAD_BLOCKS as its only error bit.
TEST(StartFlowTest, AnUnusableGeometryEndsTheJobBeforeAnyStep) {
  struct Case {
    const char* name;
    void (*spoil)(DeviceRecord&);
  };
  const Case cases[] = {
      {"chips", [](DeviceRecord& r) { r.chipCount = 5; }},
      {"no chips", [](DeviceRecord& r) { r.chipCount = 0; }},
      {"stride", [](DeviceRecord& r) { r.blockStride = 0; }},
      {"sector", [](DeviceRecord& r) { r.sectorSize = 0; }},
      {"zones", [](DeviceRecord& r) { r.zonesPerChip = 0; }},
      {"map", [](DeviceRecord& r) { r.totalBlocks = kMaxMapBlocks + 1; }},
      {"page", [](DeviceRecord& r) { r.pageSize = 131072; }},
  };
  for (const auto& c : cases) {
    EngineDisk disk(OneDiskRig("QD03", "large64"));
    // Set after construction, because the EngineDisk constructor zeroes every family record. With
    // the initial erase on, an empty trace shows the geometry check came before any erase.
    g_param421.InitialErase = '1';
    c.spoil(disk.record);
    disk.emu.ClearTrace(0);
    LaunchWorker(RunStartFlow, disk.record).join();
    EXPECT_TRUE(disk.Commands().empty()) << c.name;
    EXPECT_EQ(disk.record.Errors(), uint32_t{DEVERR_BAD_BLOCKS}) << c.name;
    EXPECT_EQ(disk.record.GetRunState(), RUN_DONE);
  }
}

// Restore bodies are chosen by flashType and erase bodies by chipCode. The three codes in the loop
// all fall back to the plain EraseDisk.
TEST(WorkerLaunchTest, ChoosesTheRestoreAndEraseBodies) {
  DeviceRecord record;
  record.flashType = 0x000E;
  EXPECT_EQ(RestoreBodyFor(record), &RestoreType0E);
  record.flashType = 0x0174;  // the low byte counts
  EXPECT_EQ(RestoreBodyFor(record), &RestoreType7X);
  record.flashType = 0x005E;
  EXPECT_EQ(RestoreBodyFor(record), &RestoreByPatterns);
  record.chipCode = 0x23;
  EXPECT_EQ(EraseBodyFor(record), &EraseDisk427);
  record.chipCode = 0x70;
  EXPECT_EQ(EraseBodyFor(record), &EraseDiskJQMUFD);
  for (uint8_t code : {0x10, 0x1F, 0x84}) {
    record.chipCode = code;
    EXPECT_EQ(EraseBodyFor(record), &EraseDisk);
  }
}

}  // namespace
}  // namespace trevik

namespace trevik {
namespace {

// The production steps, each noting its id in `ran` before it runs.
StepSet RecordingSteps(std::vector<StepId>& ran) {
  // Each bound step is replaced by a lambda that logs its id and then calls the original, which is
  // captured by value. `ran` is captured by reference and must outlive the returned set. Null
  // entries are kept null, so an unbound step still makes RunFlow refuse the flow.
  StepSet steps = ProductionSteps();
  for (size_t i = 0; i < kStepCount; ++i) {
    if (!steps.steps[i]) continue;
    steps.steps[i] = [&ran, id = static_cast<StepId>(i), step = steps.steps[i]](DeviceRecord& record) {
      ran.push_back(id);
      step(record);
    };
  }
  return steps;
}

// Every step of the flow that applies to the disk, in flow order.
std::vector<StepId> StepsOf(const Flow& flow, const DeviceRecord& record) {
  std::vector<StepId> ids;
  for (const FlowGroup& group : flow)
    for (const FlowStep& entry : group)
      if (entry.id != StepId::kNone && (!entry.applies || entry.applies(record))) ids.push_back(entry.id);
  return ids;
}

std::string NamesOf(const std::vector<StepId>& ids) {
  std::string names;
  // Each name gets a leading space, as in " A B". A failed comparison then prints readable names
  // instead of enum values.
  for (StepId id : ids) names += std::string(" ") + StepName(id);
  return names;
}

// For each controller, every family record is set to erase, skip the file system and use one
// Public Area. The run must end RUN_DONE with no error bits. The steps that really ran must match,
// in order, the flow's steps that apply to this record.
TEST(StartFlowTest, EveryFamilyRunsItsBuiltStepsOnTheEmulatorToTheEnd) {
  for (const char* controller : {"Vtq1", "QD03", "QD21", "QD71"}) {
    SCOPED_TRACE(controller);
    test::EngineDisk disk(test::OneDiskRig(controller, "large64"));
    ASSERT_TRUE(disk.emu.ok()) << disk.emu.error();
    for (DeviceParamRecord* p : {&g_param426, &g_param421, &g_param427, &g_paramJQMUFD}) {
      p->InitialErase = '1';
      p->DiskErase = '1';
      p->FileSystem = '0';
      p->Pub1Option = '1';
      p->Pub1Blk = 0xFFFF;  // one Public Area over the whole disk
    }
    // The partition plan the console's Start writes into the record first.
    std::string problem;
    // PreCheckDevice returns 1 when it accepts the plan and otherwise writes its reason into
    // `problem`.
    ASSERT_EQ(PreCheckDevice(disk.record, &problem), 1) << problem;
    // The same flow drives both the expected list and the run, so the comparison checks RunFlow's
    // skipping rules and not the flow table.
    const Flow& flow = StartFlowFor(disk.record.chipCode);
    const std::vector<StepId> expected = StepsOf(flow, disk.record);
    ASSERT_FALSE(expected.empty());
    std::vector<StepId> ran;
    const StepSet steps = RecordingSteps(ran);
    disk.emu.ClearTrace(0);
    // `ran` is written only on the worker thread and read only after join, so the log needs no
    // lock.
    LaunchWorker([&](DeviceRecord& record) { RunFlow(flow, steps, record); }, disk.record).join();
    EXPECT_EQ(disk.record.GetRunState(), RUN_DONE);
    EXPECT_EQ(disk.record.phase.load(), PHASE_NONE);
    // Each step passed: the last ones check the info block and the format.
    EXPECT_EQ(disk.record.Errors(), 0u) << std::hex << " 0x" << disk.record.Errors();
    EXPECT_EQ(NamesOf(ran), NamesOf(expected));
    EXPECT_FALSE(disk.Commands({0xFE}).empty());  // the erase steps reached the flash
  }
}

}  // namespace
}  // namespace trevik
