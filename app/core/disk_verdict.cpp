/*
 * Turns a record into the verdict a row shows and into the status value told to the disk.
 * JudgeDisk runs CheckDevice and sorts its outcome, while the other helpers tell which disks take
 * the command.
 */
#include "app/core/disk_verdict.h"

#include "devlink/commands/device_commands.h"
#include "devlink/device_record.h"
#include "devlink/info_block/info_placement.h"

namespace trevik {

DiskJudgement JudgeDisk(DeviceRecord& record, uint32_t identifyErrors, const AllFamilyCheckSettings& settings,
                        bool tellOperator) {
  DiskJudgement judged;
  // A chip code under 0x10 leaves the verdict at NoDisk.
  if (record.chipCode < 0x10) return judged;
  // What identification did not read is not judged.
  if (identifyErrors & DEVERR_COMMAND) {
    judged.verdict = DiskVerdict::FailedCommand;
    return judged;
  }
  judged.checks = CheckDevice(record, settings, tellOperator);
  // Ready needs an empty error word after the checks. Any of the low three bits, or any token,
  // makes it CheckError. Other bits alone come from a run, so the verdict is Unchanged.
  if (record.Errors() == 0 && !judged.checks.hasCode) judged.verdict = DiskVerdict::Ready;
  else if ((record.Errors() & 0x7) || judged.checks.hasCode) judged.verdict = DiskVerdict::CheckError;
  else judged.verdict = DiskVerdict::Unchanged;
  return judged;
}

std::optional<uint8_t> StatusValueOf(DiskVerdict verdict) {
  switch (verdict) {
    case DiskVerdict::Ready: return STATUS_READY_OR_PASSED;
    case DiskVerdict::FailedCommand:
    case DiskVerdict::CheckError: return STATUS_CHECK_ERROR;
    default: return std::nullopt;
  }
}

// True only when there is no family chip code, a failed command and an info copy.
bool InquiryFailed(const DeviceRecord& record) {
  return record.chipCode < 0x10 && (record.Errors() & DEVERR_COMMAND) && record.infoCopy != kNoInfoCopy;
}

bool TakesStatusCommand(const DeviceRecord& record) {
  return record.chipCode != 0 && RecordFamilyOf(record.chipCode) != FAMILY_426;
}

}  // namespace trevik
