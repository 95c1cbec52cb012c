#pragma once
// Building blocks of the command wrappers: a command block from its CDB bytes,
// the data direction and the buffer, sent through the one send path.
#include <cstdint>
#include <initializer_list>

#include "devlink/devlnk_api.h"

namespace trevik::command {

inline ScsiRequest Request(std::initializer_list<uint8_t> cdb, uint8_t dataIn, const void* buffer,
                           uint32_t length) {
  ScsiRequest request;
  uint8_t i = 0;
  for (uint8_t byte : cdb) request.cdb[i++] = byte;
  request.cdbLength = i;
  request.dataIn = dataIn;
  request.buffer = const_cast<void*>(buffer);
  request.length = length;
  return request;
}

// A command that reads `length` bytes into `buffer`.
inline ScsiRequest In(std::initializer_list<uint8_t> cdb, void* buffer, uint32_t length) {
  return Request(cdb, 1, buffer, length);
}
// A command that writes `length` bytes from `buffer`.
inline ScsiRequest Out(std::initializer_list<uint8_t> cdb, const void* buffer, uint32_t length) {
  return Request(cdb, 0, buffer, length);
}
// A command without data; most send DataIn 1, a few DataIn 0.
inline ScsiRequest NoData(std::initializer_list<uint8_t> cdb, uint8_t dataIn = 1) {
  return Request(cdb, dataIn, nullptr, 0);
}

// The 10-byte form shared by the sector, page and block commands:
// op sub A3 A2 A1 A0 00 00 n last, with a 32-bit big-endian address.
inline ScsiRequest Addressed(uint8_t op, uint8_t sub, uint32_t address, uint8_t n, uint8_t last,
                             uint8_t dataIn, const void* buffer, uint32_t length) {
  return Request({op, sub, uint8_t(address >> 24), uint8_t(address >> 16), uint8_t(address >> 8),
                  uint8_t(address), 0, 0, n, last},
                 dataIn, buffer, length);
}

// The 10-byte form of the block-range commands:
// FD op2 sub c p0 p1 p2 n b d, with a 24-bit little-endian page address.
inline ScsiRequest Ranged(uint8_t op2, uint8_t sub, uint8_t chip, uint32_t page, uint8_t n, uint8_t b,
                          uint8_t d, void* buffer, uint32_t length) {
  return In({0xFD, op2, sub, chip, uint8_t(page), uint8_t(page >> 8), uint8_t(page >> 16), n, b, d}, buffer,
            length);
}

// 1 when the command completed, else 0 (the error bit as told).
inline int Send(const ScsiRequest& request, DeviceRecord* record,
                OnFailure onFailure = OnFailure::SetErrorBit) {
  return SendScsiCommand(request, record, onFailure) ? 1 : 0;
}

// A sector or page command of the addressed form moving `count` units of
// `unitSize` bytes. A count the block cannot tell (above 255, or units of
// unknown size) sends nothing, adds DEVERR_COMMAND and gives 0.
int SendUnits(uint8_t op, uint8_t sub, uint32_t address, uint16_t count, uint8_t last, uint8_t dataIn,
              const void* buffer, uint32_t unitSize, DeviceRecord* record);

}  // namespace trevik::command
