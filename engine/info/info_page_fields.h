#pragma once
// The rules for single fields of an info page that several writers share:
// cycle code, current, identity, serial number, zone tables and area bounds.
// They touch no device; the page is a zero- or 0xFF-filled buffer that
// StartInfoPage has prepared.
#include <cstdint>

#include "devlink/device_record.h"
#include "params/device_param_record.h"

namespace trevik {

// An option character counts as on when it is above '0' (0 and 0xCC: '0').
inline bool OptionAboveZero(char option) { return OptionValue(option) > '0'; }

// Byte 46 from a Cycle option: '1' 0x00, '2' 0x44, '3' 0x88, '4' 0xCC, above
// '4' `aboveFour`, '0' (or not set) `automatic`, below '0' the template's 0xFF.
uint8_t CycleCode(char cycle, uint8_t automatic, uint8_t aboveFour);

// The automatic cycle code of an update or initial write of QD426 (0x80-0x8F)
// and QD421 (0x10-0x1F) controllers.
uint8_t AutomaticCycle426Or421(const DeviceRecord& record);

// Byte 53 from PowerConsumption in mA: above 510 0xFF, 80 to 510 mA / 2,
// 1 to 79 0x28, 0 (or less) 0x31.
uint8_t CurrentByte(int32_t milliamps);

// VID, PID, INQUIRY texts, removable flag, idle LED and blink of the record.
void PutIdentity(const DeviceParamRecord& params, uint8_t* page);

// The serial-number mode the record's two serial letters select.
enum class SerialMode : uint8_t { kHexDigits = 0, kAsGiven = 1, kNone = 2, kRandom = 3, kMasked = 4 };
SerialMode SerialModeOf(const DeviceRecord& record);

// 14 lower-case hexadecimal digits drawn from a 15-bit generator seeded by
// `timeSeed` and the port, as mode 3 replaces the serial number.
void RandomSerialDigits(uint32_t timeSeed, uint8_t portIndex, char serial[14]);

// Puts the serial number into the descriptor by the record's mode; mode 3
// first replaces record.serialNumber with random digits from `timeSeed`.
void PutSerialNumber(DeviceRecord& record, const DeviceParamRecord& params, uint32_t timeSeed, uint8_t* page);

// Writes the record's zone tables into the page in the layout
// identification reads (half-size zones or not) and sums them into *total.
// False when the geometry reaches beyond the tables.
bool PutZoneTables(const DeviceRecord& record, bool halfSizeZones, uint8_t* page, uint32_t* total);

// The area-bound rules every family shares (Public Area I, Security Area
// with its password and hint, Public Area II), with T = `usableTotal`.
// False when the plan does not fit; the caller then refuses the write.
bool PutAreaBounds(const DeviceParamRecord& params, uint16_t bound1, uint16_t bound2, uint32_t usableTotal,
                   uint8_t* page);

// Bytes 56 (read-only flags) and 61 (autorun mode) by the rules of QD421 and
// JQM-UFD controllers, with B1 = `bound1`.
void PutReadOnlyAndAutorun421(const DeviceParamRecord& params, uint16_t bound1, uint8_t* page);

// Bytes 256 and 257 of QD421 and JQM-UFD controllers from VoltageCtrl ('0'
// 0x22, '1' 0x44, '2' 0x66) and PWRManagement ('1' 7, else 0).
void PutVoltageAndPower421(const DeviceParamRecord& params, uint8_t* page);

// Bytes 47-52.
void PutControllerOptions(uint8_t* page, const uint8_t (&options)[6]);

}  // namespace trevik
