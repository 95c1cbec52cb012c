// The initial info block, written after the bad-block scan erased blocks 0
// and 1. Its commands go out whatever the stop flag holds.
#include "devlink/commands/device_commands.h"
#include "devlink/device_record.h"
#include "engine/common/guarded_command.h"
#include "engine/common/step_buffer.h"
#include "engine/info/info_copy_writer.h"
#include "engine/info/info_page_builder.h"
#include "engine/info/info_step_tail.h"
#include "engine/info/info_steps.h"
#include "engine/info/page4_writer.h"

namespace trevik {

namespace {

// On a hub disk, sector 0 is read first, and a failed read ends the step before anything is
// written. The page is then zeroed, so the data read never reach the built page.
void WriteInitial(DeviceRecord& record, bool hubDisk) {
  const DeviceParamRecord* params = InfoStepParams(record, DEVERR_INFO_WRITE);
  if (!params) return;
  StepBuffer page;
  if (hubDisk && !SendAlways(record, [&] { VendorReadSectors(0, 1, page.data(), 0, &record); })) return;
  page.Fill(0);
  BuildInitialInfoPage(record, *params, page.data());
  CopyWriteRules rules;
  rules.readSpareBeforeWrite = true;
  rules.infoPageWrite = HasTaggedInfoPages(record.chipCode);
  rules.usableCheck = UsableCheck::kEraseCopy;
  rules.anyBadCopyEndsStep = true;
  // Sending always keeps a stop request from leaving the erased disk without a block.
  rules.sendAlways = true;
  const CopiesResult result = WriteInfoCopies(record, page.data(), rules, ToleratesOneBadCopy(record));
  // Page 4 is written only when the copy write completed and fewer than two copies were bad.
  if (hubDisk && result.completed && result.badCopies < 2) WritePage4Copies(record, Page4Sending::kAlways);
}

}  // namespace

void WriteInitialUSBInfo(DeviceRecord& record) { WriteInitial(record, false); }
void WriteInitialUSBInfo427(DeviceRecord& record) { WriteInitial(record, true); }
// JQM-UFD shares the path without a hub, which skips the sector read and page 4.
void WriteInitialUSBInfoJQMUFD(DeviceRecord& record) { WriteInitial(record, false); }

}  // namespace trevik
