#include "engine/erase/erase_steps.h"

#include <initializer_list>

#include "devlink/commands/device_commands.h"
#include "devlink/device_record.h"
#include "devlink/stop_flag.h"
#include "engine/common/flash_rules.h"
#include "engine/common/geometry_check.h"
#include "engine/common/guarded_command.h"
#include "engine/common/step_buffer.h"
#include "engine/erase/erase_plan.h"

namespace trevik {

namespace {

constexpr uint16_t kPassRegister = 0x8A74;

// Buffers of one run of an erase step: the spare area and the 64 KB buffer
// whose first byte receives the erase status.
struct EraseBuffers {
  StepBuffer spare{16};
  StepBuffer data{kChunkBytes};
};

uint32_t PageCount(const DeviceRecord& record) { return uint32_t{record.blockStride} * record.totalBlocks; }

void SetProgress(DeviceRecord& record, uint64_t done, uint64_t total) {
  record.SetPercent(static_cast<uint32_t>(done * 100 / total));
}

uint32_t PageOf(const DeviceRecord& record, PageRule rule, uint32_t blockStart) {
  return rule == PageRule::kMarkPage ? MarkPage(record, blockStart) : blockStart;
}

// InitErase: erase every block and mark those that fail at their mark page.
bool InitHostPass(DeviceRecord& record, EraseBuffers& buffers) {
  const uint32_t pages = PageCount(record);
  for (uint32_t a = 0; a < pages; a += record.blockStride) {
    SetProgress(record, a, pages);
    if (!SendUnlessStopped(record, [&] { EraseBlock(a, buffers.data.data(), &record); })) return false;
    if (buffers.data[0] != 0 &&
        !SendUnlessStopped(record, [&] { MarkBadBlock(MarkPage(record, a), 1, &record); }))
      return false;
  }
  return SendAlways(record, [&] { EndBlockPass(buffers.data.data(), &record); });
}

// The erase-step test of one block (or half-block): a bad mark is marked
// again, an erase failure is marked, an erased block whose spare shows a
// mark afterwards is marked. True in `marked` when the block was marked in
// any of these ways; false from the function when a command failed.
bool TestAndErase(DeviceRecord& record, EraseBuffers& buffers, uint32_t eraseAt, uint32_t firstSpareRead,
                  uint32_t markAt, bool finalCheck, bool& marked) {
  auto mark = [&] { return SendUnlessStopped(record, [&] { MarkBadBlock(markAt, 1, &record); }); };
  auto readSpare = [&](uint32_t page) {
    return SendUnlessStopped(record, [&] { ReadSpareArea(page, buffers.spare.data(), &record); });
  };
  marked = true;
  if (!readSpare(firstSpareRead)) return false;
  if (!IsGoodSpare(buffers.spare.data())) return mark();
  if (!SendUnlessStopped(record, [&] { EraseBlock(eraseAt, buffers.data.data(), &record); })) return false;
  if (buffers.data[0] != 0) return mark() && readSpare(markAt);
  marked = false;
  if (!finalCheck) return true;
  if (!readSpare(markAt)) return false;
  if (buffers.spare[5] == 0xFF) return true;
  marked = true;
  return mark();
}

bool EraseHostPass(DeviceRecord& record, EraseBuffers& buffers, const ErasePlan& plan) {
  const uint32_t pages = PageCount(record);
  for (uint64_t a = uint64_t{plan.startBlock} * record.blockStride; a < pages; a += record.blockStride) {
    const auto page = static_cast<uint32_t>(a);
    SetProgress(record, page, pages);
    bool marked = false;
    if (!TestAndErase(record, buffers, page, PageOf(record, plan.firstSpareRead, page),
                      PageOf(record, plan.markAt, page), true, marked))
      return false;
  }
  return SendAlways(record, [&] { EndBlockPass(buffers.data.data(), &record); });
}

// Two half-blocks per block: each half is an erase unit of its own; the
// final check of the second half is left out when the first was marked.
bool HalfBlockPass(DeviceRecord& record, EraseBuffers& buffers) {
  const uint32_t pages = PageCount(record);
  const bool markInLastPage = (record.flashFlags & FLASH_MARK_IN_LAST_PAGE) != 0;
  for (uint32_t a = record.blockStride; a < pages; a += record.blockStride) {
    SetProgress(record, a, pages);
    const uint32_t h1 = a + record.blockStride / 2;
    const uint32_t lastPage = LastPage(record, a);
    bool firstMarked = false;
    bool secondMarked = false;
    if (!TestAndErase(record, buffers, a, markInLastPage ? lastPage : a, a, true, firstMarked)) return false;
    if (!TestAndErase(record, buffers, h1, markInLastPage ? lastPage : h1, h1, !firstMarked, secondMarked))
      return false;
  }
  return SendAlways(record, [&] { EndBlockPass(buffers.data.data(), &record); });
}

// Multi-plane flash: the controller erases 64 blocks per command, chip by
// chip; the first command covers 56 blocks of chip 0 from block 2.
bool RangePass(DeviceRecord& record, EraseBuffers& buffers) {
  record.SetPercent(0);
  auto eraseRange = [&](uint8_t chip, uint32_t page, uint8_t count) {
    buffers.spare.Fill(0);
    return SendUnlessStopped(record,
                             [&] { EraseBlockRange(buffers.spare.data(), chip, count, page, &record); });
  };
  if (!eraseRange(0, 2u * record.pagesPerBlock, 56)) return false;
  if (record.totalBlocks != 0) {
    if (record.chipCount == 0 || record.planes == 0) {
      RefuseGeometry(record);
      return false;
    }
    const uint32_t blocksPerChip = record.totalBlocks / record.chipCount;
    const uint32_t pagesPerRange = uint32_t{record.pagesPerBlock} * 64 / record.planes;
    uint64_t done = 0;
    for (uint8_t chip = 0; chip < record.chipCount; ++chip) {
      uint32_t page = 0;
      for (uint32_t block = 0; block < blocksPerChip; block += 64, page += pagesPerRange) {
        if ((chip != 0 || page != 0) && !eraseRange(chip, page, 64)) return false;
        done += 64;
        SetProgress(record, done, record.totalBlocks);
      }
    }
  }
  return StopRequested() || SendAlways(record, [&] { EndBlockPass(buffers.data.data(), &record); });
}

// Blocks 0 and 1 hold the info-block copies; after the initial erase they
// must not both still carry data. A page the stop flag kept from being read
// is no evidence: it is not judged, so a stopped disk ends without the error.
void BlankCheck(DeviceRecord& record, EraseBuffers& buffers) {
  auto written = [&](uint32_t page, bool& result) {
    result = false;
    buffers.data.Fill(0);
    bool read = false;
    if (!ReadUnlessStopped(record, read, [&] { ReadPages(page, 1, buffers.data.data(), 0, &record); })) return false;
    if (!read) return true;
    for (uint32_t i = 0; i < record.pageSize; ++i)
      if (buffers.data[i] != 0xFF) result = true;
    return true;
  };
  bool block0 = false;
  bool block1 = false;
  if (!written(0, block0) || !written(record.blockStride, block1)) return;
  if (block0 && block1) record.AddError(DEVERR_INFO_CHECK);
}

// Runs a plan; false when a command failed (the step then ends at once).
bool RunPlan(DeviceRecord& record, const ErasePlan& plan) {
  EraseBuffers buffers;
  if (plan.phase) record.SetPhaseOnly(plan.phase);
  bool ok = true;
  switch (plan.pass) {
    case ErasePass::kNone: break;
    case ErasePass::kInitHost: ok = InitHostPass(record, buffers); break;
    case ErasePass::kEraseHost: ok = EraseHostPass(record, buffers, plan); break;
    case ErasePass::kHalfBlock: ok = HalfBlockPass(record, buffers); break;
    case ErasePass::kRange: ok = RangePass(record, buffers); break;
  }
  if (!ok) return false;
  // flashFlags bit 6 (the half-size-zone flag) asks for the reset.
  const bool hostPass = plan.pass == ErasePass::kInitHost || plan.pass == ErasePass::kEraseHost;
  if (hostPass && plan.registerReset && (record.flashFlags & FLASH_HALF_SIZE_ZONES) &&
      !SendAlways(record, [&] { WriteRegister(kPassRegister, 1, 0, &record); }))
    return false;
  if (plan.blankCheck) {
    BlankCheck(record, buffers);
    if (record.Errors() & DEVERR_COMMAND) return false;
  }
  return true;
}

enum class EraseKind { kInitial, kDisk };

// The step of `kind` for `families`: acts when the disk's record family is
// one of them and the family's switch is '1'.
void RunEraseStep(DeviceRecord& record, EraseKind kind, std::initializer_list<ChipFamily> families) {
  const DeviceParamRecord* params = ParamRecordForChip(record.chipCode);
  bool served = false;
  for (ChipFamily family : families) served = served || RecordFamilyOf(record.chipCode) == family;
  const char option = params ? (kind == EraseKind::kInitial ? params->InitialErase : params->DiskErase) : 0;
  if (served && option == '1') {
    const ErasePlan plan = kind == EraseKind::kInitial ? PlanInitErase(record) : PlanErase(record);
    if (!RunPlan(record, plan)) return;
  }
  record.SetPercent(100);
}

}  // namespace

void InitEraseBlocks(DeviceRecord& record) { RunEraseStep(record, EraseKind::kInitial, {FAMILY_426, FAMILY_421}); }
void EraseAllBlocks(DeviceRecord& record) { RunEraseStep(record, EraseKind::kDisk, {FAMILY_426, FAMILY_421}); }
void InitEraseBlocks427(DeviceRecord& record) { RunEraseStep(record, EraseKind::kInitial, {FAMILY_427}); }
void EraseAllBlocks427(DeviceRecord& record) { RunEraseStep(record, EraseKind::kDisk, {FAMILY_427}); }
void InitEraseBlocksJQMUFD(DeviceRecord& record) { RunEraseStep(record, EraseKind::kInitial, {FAMILY_JQMUFD}); }
void EraseAllBlocksJQMUFD(DeviceRecord& record) { RunEraseStep(record, EraseKind::kDisk, {FAMILY_JQMUFD}); }

}  // namespace trevik
