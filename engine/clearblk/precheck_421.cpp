/*
 * The QD421 pre-check reads two controller status bytes and clears two registers, refusing the
 * disk when the second byte is non-zero.
 */
#include "devlink/commands/device_commands.h"
#include "devlink/device_record.h"
#include "engine/clearblk/status_and_clear_steps.h"
#include "engine/common/flash_rules.h"

namespace trevik {

void PreCheck421(DeviceRecord& record) {
  // Only chip codes 0x11 to 0x1F whose flash type is not a plane type are checked.
  if (IsPlaneFlashType(record.flashType) || record.chipCode < 0x11 || record.chipCode > 0x1F) return;
  uint8_t reply = 0;
  ReadStatusByte(0x60, &reply, &record);
  if (record.Errors() & DEVERR_COMMAND) return;
  uint8_t status = 0xFF;
  ReadStatusByte(0x00, &status, &record);
  if (record.Errors() & DEVERR_COMMAND) return;
  // The registers are cleared before the verdict, so a refused disk gets them cleared too.
  WriteRegister(0x8800, 1, 0, &record);
  WriteRegister(0x8801, 1, 0, &record);
  if (status != 0) record.AddError(DEVERR_PRECHECK);
}

}  // namespace trevik
