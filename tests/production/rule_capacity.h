#pragma once
// What the flows' rules give a fresh disk of the capacity sweep, worked out
// here from the geometry the rig reports and the factory-bad blocks it
// plants, with the shipped parameter files (every Tolerance 0, DGSupprt and
// Density '0', register 0xD1 unset): the logical blocks each zone offers,
// and what the flash can hold in each zone. Nothing here asks the program.
#include <cstdint>
#include <string>
#include <vector>

#include "devlink/emulator/emulator_control.h"

namespace trevik::test {

struct RuleCapacity {
  // The rules give the disk a figure (they neither refuse it nor leave it to
  // a geometry these rules do not describe).
  bool known = false;
  std::vector<int64_t> zoneBlocks;  // logical blocks of each zone, chip by chip and zone by zone
  uint64_t Sectors(uint32_t stride) const;
};

RuleCapacity CapacityByRules(const std::string& controller, const DevLnkEmuDiskInfo& fresh,
                             const std::vector<uint32_t>& bad);

// The logical blocks each zone of the flash can hold: its good blocks less
// the 2 the controller keeps free and, in the first zone, the 2 of the info
// block; multi-plane flash, which keeps its bad blocks in the planes'
// reserve, holds its blocks less the free ones.
std::vector<int64_t> ZoneRooms(const DevLnkEmuDiskInfo& fresh, const std::vector<uint32_t>& bad);

// Every zone holds what the rules give it.
bool Fits(const RuleCapacity& rules, const std::vector<int64_t>& rooms);

}  // namespace trevik::test
