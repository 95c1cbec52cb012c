/*
 * Waits for the disk to drop write protect after an info update. A stop, a command error or a
 * CD-ROM device type ends the wait quietly; only a disk still protected after every poll gets
 * DEVERR_INFO_WRITE.
 */
#include "engine/info/write_protect_wait.h"

#include "devlink/commands/device_commands.h"
#include "devlink/device_record.h"
#include "devlink/stop_flag.h"
#include "engine/common/guarded_command.h"
#include "shared/platform/clock.h"

namespace trevik {

namespace {
constexpr uint8_t kCdRomDevice = 5;
constexpr uint8_t kWriteProtected = 0x80;
}  // namespace

void WaitForWriteEnabled(DeviceRecord& record) {
  uint8_t inquiry[80] = {};
  if (!SendUnlessStopped(record, [&] { SendInquiry(inquiry, &record); })) return;
  if (!SendUnlessStopped(record, [&] { SendVendorF1(0, &record); })) return;
  // The low five bits of INQUIRY byte 0 are the SCSI peripheral device type, and a CD-ROM device
  // has no write protect to wait for.
  if ((inquiry[0] & 0x1F) == kCdRomDevice) return;
  for (int answer = 0; answer < kWriteProtectPolls; ++answer) {
    if (StopRequested()) return;
    uint8_t sense[8] = {};
    const uint8_t protect = ReadWriteProtect(sense, &record);
    if (record.Errors() & DEVERR_COMMAND) return;
    if (!(protect & kWriteProtected)) return;
    SleepMs(kWriteProtectPollMs);
  }
  record.AddError(DEVERR_INFO_WRITE);
}

}  // namespace trevik
