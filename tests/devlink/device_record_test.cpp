#include <gtest/gtest.h>

#include "devlink/device_record.h"

#include <atomic>
#include <cstddef>
#include <cstring>
#include <new>
#include <type_traits>
#include <thread>

namespace trevik {
namespace {

TEST(ErrorBitToken, FollowsTheRuleForEveryBit) {
  struct Case {
    unsigned bit;
    const char* token;
  } cases[] = {
      {3, "0x28 "},  {4, "0x41 "},  {5, "0x42 "},  {6, "0x44 "},  {7, "0x48 "},  {8, "0x51 "},
      {9, "0x52 "},  {11, "0x58 "}, {14, "0x64 "}, {18, "0x74 "}, {19, "0x78 "}, {23, "0x88 "},
      {24, "0x91 "}, {25, "0x92 "}, {26, "0x94 "}, {27, "0x98 "}, {28, "0xa1 "}, {29, "0xa2 "},
      {30, "0xa4 "}, {31, "0xa8 "},
  };
  for (const Case& c : cases) EXPECT_EQ(ErrorBitToken(c.bit), c.token) << c.bit;
  EXPECT_EQ(ErrorBitToken(2), "");
  EXPECT_EQ(ErrorBitToken(32), "");
}

TEST(FlowFamilyOf, CodesSelectFlows) {
  EXPECT_EQ(FlowFamilyOf(0x81), FAMILY_426);
  EXPECT_EQ(FlowFamilyOf(0x8F), FAMILY_426);
  EXPECT_EQ(FlowFamilyOf(0x10), FAMILY_426);
  EXPECT_EQ(FlowFamilyOf(0x11), FAMILY_421);
  EXPECT_EQ(FlowFamilyOf(0x1F), FAMILY_421);
  EXPECT_EQ(FlowFamilyOf(0x20), FAMILY_427);
  EXPECT_EQ(FlowFamilyOf(0x75), FAMILY_JQMUFD);
  EXPECT_EQ(FlowFamilyOf(0x0F), FAMILY_NONE);
  EXPECT_EQ(FlowFamilyOf(0x00), FAMILY_NONE);
  EXPECT_EQ(FlowFamilyOf(0x30), FAMILY_NONE);
}

// The record family follows the high nibble alone; it parts from the flow
// family only at 0x10, which runs the QD426 flow on the QD421 record.
TEST(RecordFamilyOf, HighNibbleNamesTheRecordAndOnly0x10PartsFromTheFlow) {
  const struct {
    uint8_t nibble;
    ChipFamily family;
  } nibbles[] = {{0x8, FAMILY_426}, {0x1, FAMILY_421}, {0x2, FAMILY_427}, {0x7, FAMILY_JQMUFD}};
  for (unsigned code = 0; code < 256; ++code) {
    ChipFamily expected = FAMILY_NONE;
    for (const auto& n : nibbles) {
      if (code >> 4 == n.nibble) expected = n.family;
    }
    EXPECT_EQ(RecordFamilyOf(code), expected) << code;
    if (code != 0x10) {
      EXPECT_EQ(FlowFamilyOf(code), expected) << code;
    }
  }
  EXPECT_EQ(RecordFamilyOf(0x10), FAMILY_421);
  EXPECT_EQ(FlowFamilyOf(0x10), FAMILY_426);
}

// The controller questions over every code: the QD421 codes with tagged
// info pages, those with a hidden area, the QD427 codes that read sectors
// by the vendor command, and the codes that reach sectors by the vendor pair.
TEST(ChipQuestions, EachNamesItsCodesAndNoOther) {
  auto in = [](unsigned code, unsigned low, unsigned high) { return code >= low && code <= high; };
  for (unsigned code = 0; code < 256; ++code) {
    const bool tagged = in(code, 0x1B, 0x1F);
    const bool hidden = in(code, 0x16, 0x19) || tagged;
    const bool vendor427 = in(code, 0x21, 0x2F);
    EXPECT_EQ(HasTaggedInfoPages(code), tagged) << code;
    EXPECT_EQ(HasHiddenArea(code), hidden) << code;
    EXPECT_EQ(ReadsByVendorCommand427(code), vendor427) << code;
    EXPECT_EQ(UsesVendorSectorCommands(code), hidden || vendor427) << code;
  }
}

// Every phase the status column shows, with the percentage filled in where
// the phase has one; codes that are no phase show nothing.
TEST(PhaseText, EveryPhaseAndItsPercent) {
  struct Case {
    uint8_t phase;
    uint32_t percent;
    const char* text;
  } cases[] = {
      {PHASE_VERIFY_SENSOR, 30, "VerifySensor"},
      {PHASE_INIT_ERASE, 0, "InitErase 0%"},
      {PHASE_CHKBLK, 42, "Chkblk 42%"},
      {PHASE_CHK_L2P_BLK, 5, "ChkL2Pblk 5%"},
      {PHASE_STRESS, 99, "Stress 99%"},
      {PHASE_ERASE, 100, "Erase 100%"},
      {PHASE_UPDATE_USB_INFO, 10, "UpdateUSBInfo"},
      {PHASE_FORMAT, 50, "Format"},
      {PHASE_RESTORE, 1, "Restore 1%"},
      {PHASE_CHECK_USB_INFO, 0, "CheckUSBInfo"},
      {PHASE_CHECK_DISK_FORMAT, 70, "CheckDiskFormat"},
      {PHASE_COPY_FILES, 63, "CopyFiles 63%"},
      {PHASE_ERASE_DISK, 7, "Erase 7%"},
      {PHASE_UPDATE_USB_PAGE4_INFO, 0, "UpdateUSBPage4Info"},
      {PHASE_CLEAR_BLK, 100, "ClearBlk 100%"},
      {PHASE_NONE, 0, ""},
      {251, 0, ""},
      {255, 40, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(PhaseText(c.phase, c.percent), c.text) << int{c.phase};
}

// Clear works on the record's bytes: every byte but portIndex's is zero
// afterwards, whatever fields the record has now or gets later (a field
// with an initial value other than zero, or one Clear forgets, fails here).
TEST(DeviceRecord, ClearZeroesEverythingButThePort) {
  static_assert(std::is_standard_layout_v<DeviceRecord>, "offsetof needs a standard-layout record");
  constexpr size_t kPortFirst = offsetof(DeviceRecord, portIndex);
  constexpr size_t kPortEnd = kPortFirst + sizeof(DeviceRecord::portIndex);
  // Every byte of the record, padding included, is set to anything but
  // zero: what is zero afterwards, Clear made so.
  alignas(DeviceRecord) unsigned char storage[sizeof(DeviceRecord)];
  auto* record = new (storage) DeviceRecord;
  std::memset(static_cast<void*>(record), 0xA5, sizeof *record);
  record->Clear(3);
  EXPECT_EQ(record->portIndex, 3);
  const auto* bytes = reinterpret_cast<const unsigned char*>(record);
  for (size_t i = 0; i < sizeof *record; ++i) {
    if (i >= kPortFirst && i < kPortEnd) continue;
    EXPECT_EQ(bytes[i], 0) << "byte " << i << " of " << sizeof *record;
  }
  record->~DeviceRecord();
}

TEST(DeviceRecord, BadBlockMapIsBounded) {
  DeviceRecord record;
  record.MarkBlockBad(kMaxMapBlocks - 1);
  record.MarkBlockBad(kMaxMapBlocks);  // beyond the map: dropped
  EXPECT_TRUE(record.IsBlockBad(kMaxMapBlocks - 1));
  EXPECT_FALSE(record.IsBlockBad(kMaxMapBlocks));
  EXPECT_EQ(record.badBlockMap[4095], uint64_t{1} << 63);
}

// The view reads phase and percent while the worker moves from step to step:
// every pair it reads is one the worker wrote, never one step's name with
// the other step's percentage (the "Chkblk 0%" of a disk that left the scan).
TEST(DeviceRecord, ProgressIsReadAsThePairTheWorkerWrote) {
  DeviceRecord record;
  record.SetPhase(PHASE_CHKBLK, 50);
  std::atomic<bool> done{false};
  std::thread worker([&] {
    for (int i = 0; i < 200000; ++i) {
      record.SetPhase(PHASE_NONE, 0);
      record.SetPhase(PHASE_CHKBLK, 50);
      record.SetPhase(PHASE_STRESS, 7);
      record.SetPercent(8);
    }
    done = true;
  });
  int mixed = 0;
  long reads = 0;
  while (!done) {
    const DeviceProgress p = record.ReadProgress();
    const bool whole = (p.phase == PHASE_NONE && p.percent == 0) || (p.phase == PHASE_CHKBLK && p.percent == 50) ||
                       (p.phase == PHASE_STRESS && (p.percent == 7 || p.percent == 8));
    if (!whole) ++mixed;
    ++reads;
  }
  worker.join();
  EXPECT_EQ(mixed, 0) << "of " << reads << " reads";
}

TEST(DeviceRecord, PhaseOnlyKeepsThePercentAndPercentKeepsThePhase) {
  DeviceRecord record;
  record.SetPhase(PHASE_INIT_ERASE, 100);
  record.SetPhaseOnly(PHASE_ERASE);
  EXPECT_EQ(record.ReadProgress().phase, PHASE_ERASE);
  EXPECT_EQ(record.ReadProgress().percent, 100u);
  record.SetPercent(30);
  EXPECT_EQ(record.ReadProgress().phase, PHASE_ERASE);
  EXPECT_EQ(record.ReadProgress().percent, 30u);
  record.SetPhase(PHASE_FORMAT);
  EXPECT_EQ(record.ReadProgress().percent, 0u);
}

}  // namespace
}  // namespace trevik
