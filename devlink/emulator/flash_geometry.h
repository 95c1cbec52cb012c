#pragma once
// The flash geometry a disk reports (its FlashConfig fields) and what the
// controller derives from it: page size, physical blocks, planes and the
// erase unit.
#include <cstdint>
#include <string>

namespace trevik::emu {

struct FlashConfigFields {
  uint8_t flashType = 0;
  uint8_t flashFlags = 0;
  uint8_t pagesPerBlock = 0;
  uint16_t blocksPerZone = 0;
  uint8_t zonesPerChip = 0;
  uint8_t chipCount = 0;
  uint16_t blockStride = 0;
  uint16_t logicalBlocksPerZone = 0;

  bool operator==(const FlashConfigFields&) const = default;
};

// Flag bits of FlashConfig byte 1.
inline constexpr uint8_t kFlagSmallPage = 0x04;
inline constexpr uint8_t kFlagLargePage = 0x08;
inline constexpr uint8_t kFlagMarkInLastPage = 0x10;
inline constexpr uint8_t kFlag4kPage = 0x20;
inline constexpr uint8_t kFlagHalfZones = 0x40;
inline constexpr uint8_t kFlagHalfBlocks = 0x80;

struct Geometry {
  FlashConfigFields config;
  uint32_t pageSize = 0;        // physical data bytes per page
  uint32_t planes = 0;          // multi-plane types only, else 0
  uint32_t totalBlocks = 0;     // physical blocks of the disk
  uint32_t blocksPerChip = 0;
  uint32_t unitStride = 0;      // page addresses per erase unit
  uint32_t pagesPerUnit = 0;    // programmable pages of one erase unit
  uint32_t unitsPerBlock = 1;   // 2 with two half-blocks per block

  uint32_t PageAddresses() const { return totalBlocks * config.blockStride; }
  uint32_t BlockOf(uint32_t page) const { return page / config.blockStride; }
  uint32_t UnitOf(uint32_t page) const { return page / unitStride; }
  uint32_t UnitStart(uint32_t unit) const { return unit * unitStride; }
  // Planes counted by the range commands (1 for types without planes).
  uint32_t RangePlanes() const { return planes ? planes : 1; }
};

// Page size as the controller's flags give it (0 where they give none).
uint32_t PageSizeFromFlags(uint8_t flashType, uint8_t flashFlags, uint16_t blockStride);

// Derives the geometry; false with a reason when the fields describe no
// usable flash. `pageSizeOverride` stands in where the flags give no size.
bool DeriveGeometry(const FlashConfigFields& config, uint32_t pageSizeOverride, Geometry& out,
                    std::string& error);

// A named geometry of the rig file; false when the name is unknown.
bool FlashPreset(const std::string& name, FlashConfigFields& out);

}  // namespace trevik::emu
