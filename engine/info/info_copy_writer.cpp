/*
 * Writes one built info page into each of the kInfoCopies copies and checks each by reading it
 * back. For each copy, CopyWriter optionally checks the spare marks, then erases the copy's block,
 * writes the page, reads it back and compares, and it erases again any copy it judges bad.
 * WriteInfoCopies runs the copies in order, counts the bad ones and turns them into
 * DEVERR_INFO_WRITE by the family's rules and its one-bad-copy tolerance. Every device command
 * goes through SendAlways, so the only stop check is the one made before a copy starts.
 */
#include "engine/info/info_copy_writer.h"

#include <algorithm>
#include <cstring>

#include "devlink/commands/command_replies.h"
#include "devlink/commands/device_commands.h"
#include "devlink/device_record.h"
#include "devlink/info_block/info_placement.h"
#include "devlink/info_block/usb_info_block.h"
#include "devlink/stop_flag.h"
#include "engine/common/geometry_check.h"
#include "engine/common/guarded_command.h"
#include "engine/common/step_buffer.h"
#include "params/device_param_record.h"

namespace trevik {

namespace {

// A read-back usable-blocks word above this is no value the writers give:
// at most 1000, or 1016 with zone tables.
uint16_t MaxUsableBlocks(const uint8_t* page) {
  // With zone tables a read-back word of 1010 is within the limit; without them it is over 1000,
  // so overLimit is set.
  return InfoBlockOf(page).tableMode == kTableModeZoneTables ? 1016 : 1000;
}
constexpr uint8_t kRangeEraseBlocks = 4;

// kBadBeforeWrite means the copy was never written (a spare mark or a failed erase), and without
// tolerance it ends the step. kCommandFailed ends the step with completed left false, and no error
// is added here.
enum class CopyOutcome { kWritten, kBadBeforeWrite, kBadAfterWrite, kCommandFailed };

class CopyWriter {
 public:
  CopyWriter(DeviceRecord& record, const CopyWriteRules& rules)
      : record_(record), rules_(rules), readBack_(kChunkBytes), reply_(kChunkBytes) {}

  CopyOutcome Write(const uint8_t* page, int copy) {
    const uint32_t at = InfoCopyPage(record_, copy);
    if (rules_.checkSpareMarks) {
      reply_.Fill(0);
      if (!Send([&] { ReadSpareArea(at, reply_.data(), &record_); })) return CopyOutcome::kCommandFailed;
      // A copy is judged here only on bytes 4-5 of the spare. A bad copy returns before its erase,
      // so its block is left as it was.
      if (reply_[4] != 0xFF || reply_[5] != 0xFF) return CopyOutcome::kBadBeforeWrite;
    }
    bool eraseFailed = false;
    if (!Erase(copy, &eraseFailed)) return CopyOutcome::kCommandFailed;
    if (eraseFailed) return CopyOutcome::kBadBeforeWrite;
    // The spare is read into reply_ and never examined; the write that follows does not depend on
    // it.
    if (rules_.readSpareBeforeWrite && !Send([&] { ReadSpareArea(at, reply_.data(), &record_); }))
      return CopyOutcome::kCommandFailed;
    const bool written = Send([&] {
      if (rules_.infoPageWrite)
        WriteInfoPages(at, 1, page, &record_);
      else
        WritePages(at, 1, page, &record_);
    });
    if (!written) return CopyOutcome::kCommandFailed;
    readBack_.Fill(0);
    if (!Send([&] { ReadPages(at, 1, readBack_.data(), 0, &record_); })) return CopyOutcome::kCommandFailed;

    const uint8_t* back = readBack_.data();
    // The limit depends on the tableMode byte that was read back, not on the page that was sent.
    const bool overLimit = InfoUsableBlocks(back) > MaxUsableBlocks(back);
    const UsableCheck check = rules_.usableCheck;
    const bool eraseBoth = overLimit && (check == UsableCheck::kEraseBoth ||
                                         (check == UsableCheck::kEraseBothOnCopy0 && copy == 0));
    // Under UsableCheck::kNone an over-limit word alone does not make the copy bad. Only a
    // mismatch in the first kInfoCheckedBytes bytes or a nonzero byte 64 does.
    const bool bad = std::memcmp(back, page, kInfoCheckedBytes) != 0 || back[64] != 0 ||
                     (overLimit && check == UsableCheck::kEraseCopy) || eraseBoth;
    if (!bad) return CopyOutcome::kWritten;
    // A bad copy's own block is erased. With eraseBoth every copy's block is erased, including one
    // already written and verified. Failures of these erases are ignored; only a failed command
    // stops the loop.
    for (int c = 0; c < kInfoCopies; ++c) {
      if (c != copy && !eraseBoth) continue;
      bool ignored = false;
      if (!Erase(c, &ignored)) return CopyOutcome::kCommandFailed;
    }
    return CopyOutcome::kBadAfterWrite;
  }

 private:
  template <typename Command>
  bool Send(Command&& command) {
    return SendAlways(record_, command);
  }

  // Erases the block of `copy`; *failed when the disk reports it bad.
  bool Erase(int copy, bool* failed) {
    reply_.Fill(0);
    if (rules_.rangeErase) {
      // planes is clamped to at least 1 so the division cannot be by zero. For example, copy 1
      // with 64 pages per block and 2 planes gives rangePage 1*64/2 = 32.
      const uint32_t planes = std::max<uint32_t>(record_.planes, 1);
      const uint32_t rangePage = uint32_t(copy) * record_.pagesPerBlock / planes;
      if (!Send([&] { EraseBlockRange(reply_.data(), 0, kRangeEraseBlocks, rangePage, &record_); })) return false;
      RangeResult result;
      std::memcpy(&result, reply_.data(), sizeof result);
      *failed = result.IsBad(0);
      return true;
    }
    if (!Send([&] { EraseBlock(InfoCopyPage(record_, copy), reply_.data(), &record_); })) return false;
    *failed = reply_[0] != 0;
    return true;
  }

  DeviceRecord& record_;
  const CopyWriteRules& rules_;
  StepBuffer readBack_;
  StepBuffer reply_;
};

}  // namespace

CopiesResult WriteInfoCopies(DeviceRecord& record, const uint8_t* page, const CopyWriteRules& rules,
                             bool tolerateOneBad) {
  CopiesResult result;
  CopyWriter writer(record, rules);
  for (int copy = 0; copy < kInfoCopies; ++copy) {
    // The stop flag is checked only between copies. A stop returns with completed false and adds
    // no error.
    if (!rules.sendAlways && StopRequested()) return result;
    const CopyOutcome outcome = writer.Write(page, copy);
    if (outcome == CopyOutcome::kCommandFailed) return result;
    if (outcome == CopyOutcome::kWritten) continue;
    ++result.badCopies;
    // A tolerated bad copy adds no error here, but both copies bad still reach the error at the
    // end.
    if (tolerateOneBad) continue;
    record.AddError(DEVERR_INFO_WRITE);
    // A copy that goes bad after its write lets the next copy be tried unless anyBadCopyEndsStep
    // is set. For example, copy 0 bad after its write with no tolerance adds the error and then
    // copy 1 is still written.
    if (outcome == CopyOutcome::kBadBeforeWrite || rules.anyBadCopyEndsStep) return result;
  }
  // This error is added even under tolerance when no copy came out good.
  if (result.badCopies == kInfoCopies) record.AddError(DEVERR_INFO_WRITE);
  result.completed = true;
  return result;
}

bool ToleratesOneBadCopy(const DeviceRecord& record) {
  // A controller with no parameter record never tolerates a bad copy.
  const DeviceParamRecord* params = ParamRecordForChip(record.chipCode);
  return params && OptionValue(params->DGSupprt) == '1';
}

bool RequireInfoGeometry(DeviceRecord& record, uint32_t errorBit) {
  // Both the page geometry (checked for kNeedPages) and a positive block stride are needed;
  // otherwise the caller's error bit is added.
  if (GeometryUsable(record, kNeedPages) && record.blockStride > 0) return true;
  record.AddError(errorBit);
  return false;
}

}  // namespace trevik
