/*
 * Checks that a unit count fits the one count byte of the addressed form, then sends that command.
 */
#include "devlink/commands/command_request.h"

#include "devlink/device_record.h"

namespace trevik::command {

int SendUnits(uint8_t op, uint8_t sub, uint32_t address, uint16_t count, uint8_t last, uint8_t dataIn,
              const void* buffer, uint32_t unitSize, DeviceRecord* record) {
  // A count of 0 passes even with unitSize 0 and sends no data.
  if (count > 255 || (count > 0 && unitSize == 0)) {
    record->AddError(DEVERR_COMMAND);
    return 0;
  }
  return Send(Addressed(op, sub, address, uint8_t(count), last, dataIn, buffer, count * unitSize), record);
}

}  // namespace trevik::command
