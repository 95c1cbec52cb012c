#pragma once
// What the emulated firmware of each family does differently, and how a
// controller reads its identity block from the flash at power-up and on
// ReloadFlashConfig: INQUIRY data, USB ids and the logical capacity.
#include <cstdint>
#include <string>
#include <vector>

#include "devlink/emulator/nand_flash.h"

namespace trevik::emu {

enum class Family { None, Qd426, Qd421, Qd427, JqmUfd };

struct ControllerTraits {
  Family family = Family::None;
  uint8_t chipCode = 0;          // as the console decodes the signature
  bool checksBlockSum = true;    // the big-endian sum at 128-129 (not QD426)
  bool needsSpareTag = false;    // info pages carry 6C 6C C6 C6 FF FF (0x1B-0x1F)
  bool knowsDeviceStatus = true; // QD426 does not know the status indicator
  bool keepsHiddenArea = false;  // bytes 266-267 name a hidden area (QD427, QD421 0x16-0x19, 0x1B-0x1F)
  bool hasSensorByDefault = false;
  uint16_t defaultVid = 0;
  uint16_t defaultPid = 0;
};

// From INQUIRY bytes 36-39 ("Vtq1", "QD03", ...).
ControllerTraits TraitsOf(const std::string& controller);

inline constexpr uint8_t kInfoSpareTag[6] = {0x6C, 0x6C, 0xC6, 0xC6, 0xFF, 0xFF};

// What the controller took from its flash.
struct ControllerIdentity {
  int infoCopy = -1;             // valid copy, -1 = none
  uint8_t inquiry[36] = {};      // bytes 0-35 of the INQUIRY data
  uint16_t vid = 0;
  uint16_t pid = 0;
  uint16_t logicalBlocksPerZone = 0;  // what ReadFlashConfig reports
  uint32_t capacity = 0;         // logical sectors
  // Logical blocks of each zone, chip by chip and zone by zone: the zones
  // of the capacity, in the order of the physical zones that hold them.
  std::vector<uint32_t> zoneBlocks;
  uint32_t hiddenFirst = 0;      // the hidden area the info block names: first sector
  uint32_t hiddenSize = 0;       // and sectors (0: none)
};

// Page address of info-block copy 0 or 1.
uint32_t InfoCopyPage(const Geometry& geometry, const ControllerTraits& traits, int copy);

// Reads the info block; `fallback` holds INQUIRY bytes 0-35 and the ids the
// disk shows without a valid copy.
ControllerIdentity ReadControllerIdentity(const NandFlash& flash, const ControllerTraits& traits,
                                          const ControllerIdentity& fallback);

}  // namespace trevik::emu
