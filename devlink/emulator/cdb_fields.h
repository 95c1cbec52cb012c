#pragma once
// Fields of the command descriptor blocks the emulated disk answers.
#include <cstdint>

namespace trevik::emu {

// Bytes 2-5, big-endian: the LBA or flash page address of a 10-byte command.
inline uint32_t CdbAddress(const uint8_t* cdb) {
  return uint32_t{cdb[2]} << 24 | uint32_t{cdb[3]} << 16 | uint32_t{cdb[4]} << 8 | cdb[5];
}

// Bytes 4-6, little-endian: the chip page of the range and restore commands.
inline uint32_t CdbChipPage(const uint8_t* cdb) {
  return cdb[4] | uint32_t{cdb[5]} << 8 | uint32_t{cdb[6]} << 16;
}

}  // namespace trevik::emu
