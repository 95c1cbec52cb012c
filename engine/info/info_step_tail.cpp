/*
 * Holds the helpers the info writers run around their copies: looking up the family parameter
 * record and checking the geometry, the serial seed, the timing-register read and the
 * configuration reload. Commands go through SendUnlessStopped, so a stop or a failed command ends
 * the helper early.
 */
#include "engine/info/info_step_tail.h"

#include <cstring>
#include <ctime>

#include "devlink/commands/command_replies.h"
#include "devlink/commands/device_commands.h"
#include "devlink/device_record.h"
#include "engine/common/flash_rules.h"
#include "engine/common/guarded_command.h"
#include "engine/info/info_copy_writer.h"
#include "engine/info/info_page_builder.h"
#include "params/device_param_record.h"

namespace trevik {

// A missing parameter record adds the error bit here. A failed geometry check is left to
// RequireInfoGeometry, which receives the same bit.
const DeviceParamRecord* InfoStepParams(DeviceRecord& record, uint32_t errorBit) {
  const DeviceParamRecord* params = ParamRecordForChip(record.chipCode);
  if (!params) {
    record.AddError(errorBit);
    return nullptr;
  }
  return RequireInfoGeometry(record, errorBit) ? params : nullptr;
}

// The seed is seconds since the epoch truncated to 32 bits.
uint32_t SerialSeed() { return static_cast<uint32_t>(std::time(nullptr)); }

// The value is cleared first, so a family that reads no register, or a failed read, leaves 0.
bool ReadTimingRegister(DeviceRecord& record, uint16_t address, uint8_t* value) {
  *value = 0;
  if (!UpdateReadsTimingRegister(record)) return true;
  uint8_t reply[16] = {};
  if (!SendUnlessStopped(record, [&] { ReadRegister(address, kTimingRegisterBank, reply, &record); })) return false;
  *value = reply[0];
  return true;
}

void ReloadFlashConfiguration(DeviceRecord& record) {
  if (!SendUnlessStopped(record, [&] { ReloadFlashConfig(&record); })) return;
  // On non-plane flash the step ends after the reload, and the geometry is left unchanged.
  if (!IsPlaneFlashType(record.flashType)) return;
  uint8_t reply[64] = {};
  // Checking the stop flag after the read means a stop leaves the record's geometry as it was.
  if (!SendUnlessStopped(record, [&] { ReadFlashConfig(reply, &record); }) || StopRequested()) return;
  FlashConfig config;
  std::memcpy(&config, reply, sizeof config);
  record.logicalBlocksPerZone = config.LogicalBlocksPerZone();
  record.zonesPerChip = config.zonesPerChip;
}

}  // namespace trevik
