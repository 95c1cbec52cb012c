/*
 * The host-driven Restore erases every block, writes each of six test patterns and reads it back,
 * then erases once more and checks that the spare area is unmarked. A block failing any check is
 * marked bad on the device and in the record's map, and bad counts reach totalBadBlocks zone by
 * zone. Verdicts pass from TestPattern through TestBlock to RestoreByPatterns: kFailed ends the
 * job, kUnread stops the walk, and kBad marks the block.
 */
#include <algorithm>
#include <cstring>

#include "devlink/commands/device_commands.h"
#include "devlink/device_record.h"
#include "devlink/stop_flag.h"
#include "engine/common/block_verdict.h"
#include "engine/common/flash_rules.h"
#include "engine/common/geometry_check.h"
#include "engine/common/guarded_command.h"
#include "engine/common/job_end.h"
#include "engine/common/step_buffer.h"
#include "engine/restore/restore_bodies.h"
#include "engine/restore/test_pattern.h"

namespace trevik {

namespace {

// pattern holds the filled chunk for every write of one pattern, and read takes both the erase
// status and the read-back data.
struct PatternBuffers {
  StepBuffer pattern;
  StepBuffer read;
};

// Writes pattern `index` over every page of the block and reads it back.
Verdict TestPattern(DeviceRecord& record, PatternBuffers& buffers, uint32_t a, unsigned index) {
  FillTestPattern(buffers.pattern.data(), index, record);
  buffers.read.Fill(0);
  if (auto end = SendJudged(record, [&] { EraseBlock(a, buffers.read.data(), &record); })) return *end;
  if (buffers.read[0] != 0) {
    // The erase itself failed: marked at the block's first page.
    if (!SendUnlessStopped(record, [&] { MarkBadBlock(a, 1, &record); })) return Verdict::kFailed;
    return Verdict::kBad;
  }
  // Pages per write are what fits one chunk. For example, 2048-byte pages in 64 KB give 32, so a
  // 64-page block is written and compared in two rounds.
  const uint32_t perChunk = kChunkBytes / record.pageSize;
  for (uint32_t offset = 0; offset < record.pagesPerBlock;) {
    const auto n = static_cast<uint16_t>(std::min<uint32_t>(record.pagesPerBlock - offset, perChunk));
    const size_t bytes = size_t{n} * record.pageSize;
    buffers.read.Fill(0);
    if (!SendUnlessStopped(record, [&] { WritePages(a + offset, n, buffers.pattern.data(), &record); }))
      return Verdict::kFailed;
    if (auto end = SendJudged(record, [&] { ReadPages(a + offset, n, buffers.read.data(), 0, &record); }))
      return *end;
    // Only the bytes written are compared. A mismatch marks the page MarkPage gives, not the
    // block's first page as after a failed erase.
    if (std::memcmp(buffers.read.data(), buffers.pattern.data(), bytes) != 0) {
      if (!SendUnlessStopped(record, [&] { MarkBadBlock(MarkPage(record, a), 1, &record); }))
        return Verdict::kFailed;
      return Verdict::kBad;
    }
    offset += n;
  }
  return Verdict::kGood;
}

// After the six patterns: one more erase, and a spare area without any mark.
Verdict FinalCheck(DeviceRecord& record, PatternBuffers& buffers, uint32_t a) {
  const uint32_t markPage = MarkPage(record, a);
  auto markBad = [&] {
    return SendUnlessStopped(record, [&] { MarkBadBlock(markPage, 1, &record); }) ? Verdict::kBad
                                                                                 : Verdict::kFailed;
  };
  buffers.read.Fill(0);
  if (auto end = SendJudged(record, [&] { EraseBlock(a, buffers.read.data(), &record); })) return *end;
  if (buffers.read[0] != 0) return markBad();
  if (auto end = SendJudged(record, [&] { ReadSpareArea(markPage, buffers.read.data(), &record); })) return *end;
  // If any of the first six spare bytes is not 0xFF after the last erase, the block is marked bad.
  for (int i = 0; i < 6; ++i)
    if (buffers.read[i] != 0xFF) return markBad();
  return Verdict::kGood;
}

Verdict TestBlock(DeviceRecord& record, PatternBuffers& buffers, uint32_t a) {
  // The first verdict other than kGood ends the block's test, so the remaining patterns and the
  // final check are skipped.
  for (unsigned index = 0; index < kRestorePatternCount; ++index)
    if (Verdict result = TestPattern(record, buffers, a, index); result != Verdict::kGood) return result;
  return FinalCheck(record, buffers, a);
}

}  // namespace

void RestoreByPatterns(DeviceRecord& record) {
  if (!RequireGeometry(record, kNeedPages | kNeedBlocks | kNeedZones)) return EndJob(record);
  record.SetPhase(PHASE_RESTORE, 0);
  PatternBuffers buffers;
  // Blocks are addressed by their first page: a advances by blockStride pages while block counts
  // up by one.
  const uint32_t pages = uint32_t{record.blockStride} * record.totalBlocks;
  uint32_t badInZone = 0;
  uint32_t block = 0;
  for (uint32_t a = 0; a < pages; a += record.blockStride, ++block) {
    const Verdict result = TestBlock(record, buffers, a);
    if (result == Verdict::kFailed) return EndJob(record);
    if (result == Verdict::kUnread) {
      // Stopped: the blocks left are not judged; those tested so far count.
      record.totalBadBlocks += badInZone;
      break;
    }
    if (result == Verdict::kBad) {
      record.MarkBlockBad(block);
      ++badInZone;
    }
    // A zone's count is added at its last block, or at the disk's last block when the final zone
    // is short.
    if ((block + 1) % record.blocksPerZone == 0 || a + record.blockStride >= pages) {
      record.totalBadBlocks += badInZone;
      badInZone = 0;
    }
    record.SetPercent(static_cast<uint32_t>(uint64_t{block + 1} * 100 / record.totalBlocks));
  }
  // After a stop, EndBlockPass is not sent. Failing to send it ends the job without setting
  // percent 100.
  if (!StopRequested() && !SendAlways(record, [&] { EndBlockPass(buffers.read.data(), &record); }))
    return EndJob(record);
  record.SetPercent(100);
  EndJob(record);
}

}  // namespace trevik
