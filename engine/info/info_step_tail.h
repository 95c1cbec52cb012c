#pragma once
// What the info writers do around the copies: the phase, the geometry test,
// the controller's reload of its configuration.
#include <cstdint>

namespace trevik {

struct DeviceRecord;
struct DeviceParamRecord;

// The family record of the record's controller with a usable geometry;
// nullptr (and `errorBit` added) when there is none.
const DeviceParamRecord* InfoStepParams(DeviceRecord& record, uint32_t errorBit);

// The seed of mode-3 serial numbers: the time.
uint32_t SerialSeed();

// The bank-2 timing register the update of the record's family reads
// (`address`), or 0 when it reads none. False when the command failed.
bool ReadTimingRegister(DeviceRecord& record, uint16_t address, uint8_t* value);

// Unless stopped, ReloadFlashConfig; then, on multi-plane flash and when no
// command failed, ReadFlashConfig: the logical blocks per zone and the zones
// per chip take the values the controller reports now.
void ReloadFlashConfiguration(DeviceRecord& record);

}  // namespace trevik
