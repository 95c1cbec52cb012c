#pragma once
// Helpers of the scan tests over emulated disks.
#include <algorithm>
#include <string>
#include <vector>

#include "devlink/emulator/emulator_control.h"
#include "tests/engine/engine_disk.h"

namespace trevik::test {

inline std::vector<uint32_t> BadBits(const DeviceRecord& record) {
  std::vector<uint32_t> bits;
  for (uint32_t b = 0; b < kMaxMapBlocks; ++b)
    if (record.IsBlockBad(b)) bits.push_back(b);
  return bits;
}

// Pages of the traced commands with `opcode` (and, for FD, sub-command `sub`).
inline std::vector<uint32_t> Addresses(const EngineDisk& disk, uint8_t opcode, int sub = -1) {
  std::vector<uint32_t> pages;
  for (const auto& e : disk.emu.Trace(0))
    if (e.opcode == opcode && (sub < 0 || e.sub == sub)) pages.push_back(e.address);
  return pages;
}

inline size_t CountOf(const EngineDisk& disk, uint8_t opcode, int sub = -1) { return Addresses(disk, opcode, sub).size(); }

// Commands that change the flash or the disk's data: page, info and sector
// writes, marks, erases, range erases, restores and register writes.
inline size_t ChangingCommands(const EngineDisk& disk) {
  size_t n = 0;
  for (const auto& e : disk.emu.Trace(0)) {
    if (e.opcode == 0xFA || e.opcode == 0xFB || e.opcode == 0xFE || e.opcode == 0x2A) ++n;
    if (e.opcode != 0xFD) continue;
    if (e.sub == 0x0F || e.sub == 0x0A || (e.sub == 0x06 && e.cdb[2] == 0x04) || (e.sub == 0x00 && e.length == 0)) ++n;
  }
  return n;
}

}  // namespace trevik::test
