#pragma once
// The serial numbers a Start gives its disks, from each family's
// StartSerial, which the family's file keeps.
#include <cstdint>
#include <optional>
#include <string>

namespace trevik {

struct DeviceRecord;

// The next serial number after `startSerial` (hexadecimal text, ended by a
// NUL, 0xCC or a blank) stepped by `interval` (1-99, else 1), as 14
// upper-case hexadecimal digits; nullopt when it needs more than 14 digits
// (the range is used up: numbers never repeat by wrapping).
std::optional<std::string> NextSerialNumber(const char (&startSerial)[14], uint8_t interval);

// Before any disk starts: checks that every family has serial numbers left
// for its disks of this batch, then writes each started family's file with
// the last number this batch gives out, so that a failed write never lets a
// number be given twice. False, the operator told why, when numbers are
// used up or a file cannot be written.
bool ReserveSerialNumbers();

// The second pass: the disk's next number from its family's StartSerial
// (which then holds it) and the family's serial modes. The range was
// reserved before.
void AssignNextSerialNumber(DeviceRecord& record);

}  // namespace trevik
