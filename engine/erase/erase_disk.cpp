/*
 * Runs the Erase command. A Choose function turns the chip code's family and the flash type into
 * an EraseDiskVariant. RunEraseDisk then checks the geometry, runs the block pass that erases
 * blocks from block 0 and marks and counts the failures, and sends EndBlockPass unless the stop
 * flag is set; a variant with pass false still sends it. Each exit, a refused geometry and a
 * failed command included, goes through EndJob.
 */
#include "engine/erase/erase_disk.h"

#include "devlink/commands/device_commands.h"
#include "devlink/device_record.h"
#include "devlink/stop_flag.h"
#include "engine/common/block_verdict.h"
#include "engine/common/flash_rules.h"
#include "engine/common/geometry_check.h"
#include "engine/common/guarded_command.h"
#include "engine/common/job_end.h"
#include "engine/common/step_buffer.h"

namespace trevik {

namespace {

constexpr unsigned kEraseDiskNeeds = kNeedBlocks | kNeedZones;

// Builds a variant that does run the block pass; endsOnStop false makes the pass go on to its last
// block after a stop request.
EraseDiskVariant Pass(uint16_t usable, EraseMark mark, uint32_t zoneBlocks, bool endsOnStop = true) {
  EraseDiskVariant variant;
  variant.pass = true;
  variant.usableBlocksPerZone = usable;
  variant.mark = mark;
  variant.zoneBlocks = zoneBlocks;
  variant.endsOnStop = endsOnStop;
  return variant;
}

// Page addresses of the pass: multi-plane flash is erased one plane row at a
// time, so the pass covers totalBlocks / planes blocks.
uint32_t PassPages(const DeviceRecord& record) {
  // Zero planes give zero pages, so the loop does not run. Example: 4096 blocks, 2 planes and
  // stride 64 give 2048 * 64 = 131072 pages.
  if (IsPlaneFlashType(record.flashType))
    return record.planes == 0 ? 0 : record.totalBlocks / record.planes * record.blockStride;
  return uint32_t{record.blockStride} * record.totalBlocks;
}

// Erases the block at page `a` (both halves when the variant says so); true
// in `failed` when an erase failed. An erase the stop flag kept from being
// sent is not judged. False when a command failed.
bool EraseOneBlock(DeviceRecord& record, const EraseDiskVariant& variant, StepBuffer& status, uint32_t a,
                   bool& failed) {
  // Returns whether the pass may go on. When SendJudged yields a verdict the status byte is not
  // judged: kUnread goes on, and any other verdict makes EraseOneBlock report a failed command.
  auto erase = [&](uint32_t page, uint32_t markAt, bool markIt) {
    if (variant.halfBlocks) status.Fill(0xFF);
    if (auto end = SendJudged(record, [&] { EraseBlock(page, status.data(), &record); }))
      return *end == Verdict::kUnread;
    if (status[0] == 0) return true;
    failed = true;
    return !markIt || SendUnlessStopped(record, [&] { MarkBadBlock(markAt, 1, &record); });
  };
  failed = false;
  if (!variant.halfBlocks) {
    const uint32_t markAt = variant.mark == EraseMark::kFirstPage ? a : MarkPage(record, a);
    return erase(a, markAt, variant.mark != EraseMark::kNone);
  }
  // The first half is marked at MarkPage whatever variant.mark says; the second half is marked at
  // the last page when the flag asks, else at its own start. Example: stride 128 at a = 256 gives
  // h1 = 320. A failed command on the first half skips the second, and a failure on either half
  // leaves `failed` set.
  const uint32_t h1 = a + record.blockStride / 2;
  const uint32_t secondMark = (record.flashFlags & FLASH_MARK_IN_LAST_PAGE) ? LastPage(record, a) : h1;
  return erase(a, MarkPage(record, a), true) && erase(h1, secondMark, true);
}

// The block pass; false when a command failed.
bool BlockPass(DeviceRecord& record, const EraseDiskVariant& variant, StepBuffer& status) {
  record.SetPhaseOnly(PHASE_ERASE_DISK);
  record.usableBlocksPerZone = variant.usableBlocksPerZone;
  const uint32_t pages = PassPages(record);
  uint32_t failedInZone = 0;
  uint32_t block = 0;
  for (uint32_t a = 0; a < pages; a += record.blockStride, ++block) {
    // The 64-bit product keeps a * 100 from overflowing once a passes about 42.9 million pages.
    record.SetPercent(static_cast<uint32_t>(uint64_t{a} * 100 / pages));
    // At each zone start the failures of the zone before are added; block 0 adds zero. Example:
    // zoneBlocks 512 adds the failures of blocks 0-511 as block 512 begins.
    if (variant.zoneBlocks && block % variant.zoneBlocks == 0) {
      record.totalBadBlocks += failedInZone;
      failedInZone = 0;
    }
    bool failed = false;
    if (!EraseOneBlock(record, variant, status, a, failed)) return false;
    if (failed) {
      ++failedInZone;
      record.MarkBlockBad(block);
    }
    // A stop ends the pass after the current block, and RunEraseDisk then skips EndBlockPass.
    if (variant.endsOnStop && StopRequested()) return true;
  }
  record.SetPercent(100);
  // The count of the last zone is added also when the pass ends before the
  // end of the flash (multi-plane flash covers totalBlocks / planes blocks).
  if (variant.zoneBlocks)
    record.totalBadBlocks += failedInZone;
  else
    record.totalBadBlocks = failedInZone;
  return true;
}

void RunEraseDisk(DeviceRecord& record, const EraseDiskVariant& variant) {
  if (!RequireGeometry(record, kEraseDiskNeeds)) return EndJob(record);
  record.usableBlocksPerZone = 0;
  StepBuffer status(kChunkBytes, 0xFF);
  if (variant.pass && !BlockPass(record, variant, status)) return EndJob(record);
  status.Fill(0);
  if (!StopRequested() && !SendAlways(record, [&] { EndBlockPass(status.data(), &record); }))
    return EndJob(record);
  record.SetPercent(100);
  EndJob(record);
}

}  // namespace

// Only the 421 and 426 flow families get a pass, and density is the low nibble of flashType. At
// density 0x0E, chip code 0x10 gets half-size zones that run through a stop, 421 gets 1016, and
// 426 gets none. Otherwise 426 marks the first page, multi-plane 421 only counts, and density 5 or
// less gives 0.
EraseDiskVariant ChooseEraseDisk(const DeviceRecord& record) {
  const uint8_t code = record.chipCode;
  const uint8_t density = record.flashType & 0x0F;
  const bool qd421 = FlowFamilyOf(code) == FAMILY_421;
  const bool qd426 = FlowFamilyOf(code) == FAMILY_426;
  if (!qd421 && !qd426) return {};
  const uint32_t zone = record.blocksPerZone;
  if (density == 0x0E) {
    if (code == 0x10) return Pass(0, EraseMark::kMarkPage, zone / 2, false);
    if (qd421) return Pass(1016, EraseMark::kMarkPage, zone);
    return {};
  }
  if (qd426) return Pass(0, EraseMark::kFirstPage, zone / 2);
  if (IsPlaneFlashType(record.flashType)) return Pass(0, EraseMark::kNone, 0);
  return Pass(density <= 5 ? 0 : 1016, EraseMark::kMarkPage, zone);
}

// Density 0x0E is tested before multi-plane flash, which gets no pass. Above density 5 the blocks
// are erased as halves when HasHalfBlocks says so.
EraseDiskVariant ChooseEraseDisk427(const DeviceRecord& record) {
  if (RecordFamilyOf(record.chipCode) != FAMILY_427) return {};
  const uint8_t density = record.flashType & 0x0F;
  const uint32_t zone = record.blocksPerZone;
  if (density == 0x0E) return Pass(1016, EraseMark::kFirstPage, zone);
  if (IsPlaneFlashType(record.flashType)) return {};
  if (density <= 5) return Pass(0, EraseMark::kMarkPage, zone);
  EraseDiskVariant variant = Pass(1016, EraseMark::kMarkPage, zone);
  variant.halfBlocks = HasHalfBlocks(record);
  return variant;
}

EraseDiskVariant ChooseEraseDiskJQMUFD(const DeviceRecord& record) {
  if (RecordFamilyOf(record.chipCode) != FAMILY_JQMUFD) return {};
  return Pass(1016, EraseMark::kMarkPage, record.blocksPerZone);
}

void EraseDisk(DeviceRecord& record) { RunEraseDisk(record, ChooseEraseDisk(record)); }
void EraseDisk427(DeviceRecord& record) { RunEraseDisk(record, ChooseEraseDisk427(record)); }
void EraseDiskJQMUFD(DeviceRecord& record) { RunEraseDisk(record, ChooseEraseDiskJQMUFD(record)); }

}  // namespace trevik
