#include "devlink/commands/command_request.h"

#include "devlink/device_record.h"

namespace trevik::command {

bool TransferLength(uint16_t count, uint32_t unitSize, DeviceRecord* record, uint32_t* length) {
  if (count > 255 || (count > 0 && unitSize == 0)) {
    record->AddError(DEVERR_COMMAND);
    return false;
  }
  *length = count * unitSize;
  return true;
}

}  // namespace trevik::command
