/*
 * Turns the eight flash config fields into a Geometry of page size, planes, block counts and
 * erase-unit layout, and rejects configs the emulator cannot hold. PageSizeFromFlags decides the
 * page size from the flag bits, the type and the block stride. DeriveGeometry falls back to the
 * caller's page size when that answer is 0. FlashPreset supplies ready-made field sets by name.
 */
#include "devlink/emulator/flash_geometry.h"

#include <algorithm>
#include <array>

#include "devlink/device_record.h"

namespace trevik::emu {

namespace {

struct Preset {
  const char* name;
  FlashConfigFields fields;
};

// type, flags, pages/block, blocks/zone, zones, chips, stride, logical/zone
constexpr std::array kPresets = {
    Preset{"small32", {0x35, 0x04, 32, 1024, 8, 1, 32, 1000}},
    Preset{"large64", {0x53, 0x08, 64, 1024, 1, 1, 256, 1000}},
    Preset{"large64x2", {0x53, 0x08, 64, 1024, 1, 2, 256, 1000}},
    Preset{"lastpage", {0x54, 0x18, 64, 1024, 1, 1, 256, 1000}},
    Preset{"large4k", {0x55, 0x28, 64, 1024, 1, 1, 512, 1000}},
    Preset{"halfzone", {0x52, 0x48, 64, 512, 2, 1, 256, 500}},
    Preset{"halfblock", {0x56, 0x88, 64, 1024, 1, 1, 256, 1000}},
    Preset{"special0e", {0x0E, 0x08, 64, 1024, 1, 1, 256, 1000}},
    Preset{"smallpage60", {0x61, 0x04, 32, 512, 16, 1, 32, 500}},
    Preset{"plane72", {0x72, 0x08, 64, 128, 64, 1, 64, 125}},
    Preset{"plane74", {0x74, 0x08, 64, 128, 64, 1, 64, 100}},
};

// Largest disk the emulator takes: the console's bad-block map holds
// 262,144 blocks.
constexpr uint32_t kMaxBlocks = 262144;

}  // namespace

// The large-page flag is tested before the small-page flag. For example, with the large-page flag
// set, neither the last-page nor the half-block flag, a type not listed and not a plane type, and
// stride 512, the result is 4096 with the 4k flag and 2048 without it.
uint32_t PageSizeFromFlags(uint8_t type, uint8_t f, uint16_t s) {
  if (f & kFlagLargePage) {
    if (f & (kFlagMarkInLastPage | kFlagHalfBlocks)) return (f & kFlag4kPage) ? 4096 : 2048;
    switch (type) {
      case 0x72:
      case 0x73: return s == 32 ? 4096 : 2048;
      case 0x74: return s == 64 ? 4096 : 2048;
      case 0x76: return s == 128 ? 4096 : 2048;
      default: break;
    }
    // Plane types not matched above return 0, so their config must carry an explicit pageSize.
    if (IsPlaneFlashType(type)) return 0;
    if (s == 512 || s == 64) return (f & kFlag4kPage) ? 4096 : 2048;
    return 2048;
  }
  if (f & kFlagSmallPage) {
    if (f & kFlagMarkInLastPage) return (f & kFlag4kPage) ? 1024 : 512;
    return s == 64 ? 1024 : 512;
  }
  return 0;
}

bool DeriveGeometry(const FlashConfigFields& c, uint32_t pageSizeOverride, Geometry& g, std::string& error) {
  // `g` is reset and the config stored before any check, so on failure it holds only the config.
  g = Geometry{};
  g.config = c;
  if (!c.pagesPerBlock || !c.blockStride || !c.chipCount) {
    error = "pagesPerBlock, blockStride and chipCount must not be 0";
    return false;
  }
  if (c.chipCount > 8) {
    error = "at most 8 chips";
    return false;
  }
  g.pageSize = PageSizeFromFlags(c.flashType, c.flashFlags, c.blockStride);
  if (!g.pageSize) g.pageSize = pageSizeOverride;
  if (g.pageSize != 512 && g.pageSize != 1024 && g.pageSize != 2048 && g.pageSize != 4096) {
    error = "the flags give no page size: set pageSize to 512, 1024, 2048 or 4096";
    return false;
  }
  uint32_t perChip = 0;
  // For plane types the low nibble alone sets the planes and blocks per chip, and zonesPerChip and
  // blocksPerZone are ignored. For example, nibble 3 gives 2 planes and 16384 blocks per chip, and
  // with 2 chips 32768 in all.
  switch (IsPlaneFlashType(c.flashType) ? (c.flashType & 0x0F) : 0xFF) {
    case 2: g.planes = 2, perChip = 2 * 4096; break;
    case 3: g.planes = 2, perChip = 2 * 8192; break;
    case 4: g.planes = 4, perChip = 4 * 8192; break;
    case 6: g.planes = 4, perChip = 4 * 16384; break;
    default: perChip = uint32_t{c.zonesPerChip} * c.blocksPerZone; break;
  }
  g.blocksPerChip = perChip;
  g.totalBlocks = perChip * c.chipCount;
  // For example, 8 chips of 4 * 16384 blocks make 524288, which is rejected.
  if (!g.totalBlocks || g.totalBlocks > kMaxBlocks) {
    error = "the flash must have 1 to 262144 blocks";
    return false;
  }
  // With half-blocks, each block is two erase units of half the stride: stride 256 gives
  // unitStride 128, while stride 1 gives 0 and is rejected.
  g.unitsPerBlock = (c.flashFlags & kFlagHalfBlocks) ? 2 : 1;
  g.unitStride = c.blockStride / g.unitsPerBlock;
  if (!g.unitStride) {
    error = "blockStride too small for two half-blocks";
    return false;
  }
  // For example, the halfblock preset has 64 pages and unitStride 128, giving 64 pages per unit,
  // and small32 has 32 pages and stride 32, giving 32.
  g.pagesPerUnit = std::min<uint32_t>(c.pagesPerBlock, g.unitStride);
  return true;
}

// The name must match exactly; `out` is left unchanged when no preset matches.
bool FlashPreset(const std::string& name, FlashConfigFields& out) {
  for (const Preset& p : kPresets) {
    if (name == p.name) {
      out = p.fields;
      return true;
    }
  }
  return false;
}

}  // namespace trevik::emu
