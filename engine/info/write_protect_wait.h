#pragma once

namespace trevik {

struct DeviceRecord;

// Answers of MODE SENSE a QD427 disk may report write protect for while it
// re-enumerates after an info update, and the wait after each.
inline constexpr int kWriteProtectPolls = 100;
inline constexpr unsigned kWriteProtectPollMs = 10;

// After the controller took the new block: INQUIRY, the vendor F1 request,
// then (unless the disk is a CD-ROM device) MODE SENSE until write protect
// clears, at most kWriteProtectPolls answers; still protected after the last
// adds DEVERR_INFO_WRITE.
void WaitForWriteEnabled(DeviceRecord& record);

}  // namespace trevik
