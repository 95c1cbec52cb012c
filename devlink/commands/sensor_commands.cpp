// Commands to the fingerprint sensor of a hub disk.
#include "devlink/commands/command_request.h"
#include "devlink/commands/device_commands.h"
#include "devlink/device_record.h"

namespace trevik {

using namespace command;

int ReadSensorData(DeviceRecord* record, void* buffer, uint8_t count) {
  return Send(In({0xCF, 0x21, 0, 0, 0, count}, buffer, count * 512u), record);
}

int SetSensorRegisters(DeviceRecord* record, uint8_t a, uint8_t b, uint8_t c, uint8_t d, uint8_t e) {
  return Send(NoData({0xCF, 0x20, 0, 0, a, b, c, d, e, 0}, 0), record);
}

}  // namespace trevik
