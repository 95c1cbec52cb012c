/*
 * Models how each controller family behaves and how it reads its identity at power-up. TraitsOf
 * maps a four-character controller signature to a family and its flags. ReadControllerIdentity
 * tries info-block copies 0 and 1, checks their sums, markers and, where the family needs it, a
 * spare tag. From the first valid copy it takes the INQUIRY data, the USB ids and either zone
 * tables or one count used for every zone. The capacity is summed in 64 bits, clamped to 32 bits,
 * and a hidden area is placed below the bound the block names.
 */
#include "devlink/emulator/controller_model.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "devlink/device_record.h"

namespace trevik::emu {

namespace {

uint8_t DigitCode(char digit, char low, char high, uint8_t base, uint8_t otherwise) {
  return digit >= low && digit <= high ? static_cast<uint8_t>(base + (digit - low)) : otherwise;
}

uint16_t BigEndian(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }
uint16_t LittleEndian(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// A copy is valid when each 64-byte half sums to 0 modulo 256, holds "mark" at offset 57 within
// the half, and, for families that check it, has a big-endian word at 128 equal to the 16-bit sum
// of bytes 0-127.
bool CopyValid(const uint8_t* b, const ControllerTraits& traits) {
  uint8_t sum1 = 0, sum2 = 0;
  uint16_t total = 0;
  for (int i = 0; i < 64; ++i) sum1 = static_cast<uint8_t>(sum1 + b[i]);
  for (int i = 64; i < 128; ++i) sum2 = static_cast<uint8_t>(sum2 + b[i]);
  for (int i = 0; i < 128; ++i) total = static_cast<uint16_t>(total + b[i]);
  if (sum1 || sum2 || std::memcmp(b + 57, "mark", 4) || std::memcmp(b + 121, "mark", 4)) return false;
  return !traits.checksBlockSum || BigEndian(b + 128) == total;
}

// The zone tables at 192 and 272, one entry a zone in the order of the
// physical zones, laid out by chips and zones as the console's
// identification reads them.
std::vector<uint32_t> ZoneTableEntries(const uint8_t* b, const FlashConfigFields& c) {
  auto w = [&](int k) { return k < 32 ? BigEndian(b + 192 + 2 * k) : 0; };
  auto w2 = [&](int k) { return k < 32 ? BigEndian(b + 272 + 2 * k) : 0; };
  const int zones = c.zonesPerChip, chips = c.chipCount;
  std::vector<uint32_t> entries(size_t(zones) * chips, 0);
  if (!(c.flashFlags & kFlagHalfZones)) {
    // Without half zones, zone d of chip r is table word 8r+d; only 4 chips and 8 zones fit, and
    // the other entries stay 0.
    for (int r = 0; r < chips && r < 4; ++r)
      for (int d = 0; d < zones && d < 8; ++d) entries[size_t(r) * zones + d] = w(8 * r + d);
    return entries;
  }
  int m = 0;
  for (int n = 0; n < zones * chips; ++n) {
    int d = zones <= 8 ? n % zones : n % (zones / 2);
    // With half zones and at most 8 zones per chip, m jumps to twice the chip index at each chip
    // start; with more zones it steps once per half-chip group. Example with 16 zones and 2 chips:
    // n 0-7 use m 0, n 8-15 use m 1, up to m 3 for n 24-31.
    if (n > 0 && d == 0) m = zones <= 8 ? 2 * (n / zones) : m + 1;
    // Beyond two chips, groups at or past the chip count wrap into the second table at 272.
    entries[n] = (chips <= 2 || m < chips) ? w(8 * m + d) : w2(8 * (m % chips) + d);
  }
  return entries;
}

// The hidden area of `blocks` blocks lies just below the Security Area's
// start, else just below the first area's bound, else at the end of the
// disk: the plan leaves those blocks out of every volume. In front of a
// Security Area it ends Public Area I, or, with no Public Area I (QD427
// Monovol Autorun), it is the start of the disk.
void PlaceHiddenArea(const uint8_t* b, const ControllerTraits& traits, uint32_t stride, ControllerIdentity& id) {
  const uint32_t blocks = traits.keepsHiddenArea ? LittleEndian(b + 266) : 0;
  if (!blocks) return;
  auto bound = [](uint16_t v) { return v != 0 && v != 0xFFFF; };
  const uint16_t b1 = LittleEndian(b + 38), b2 = LittleEndian(b + 40);
  uint64_t end = id.capacity;
  if (bound(b2))
    end = uint64_t{b2} * stride;
  else if (bound(b1))
    end = uint64_t{b1} * stride;
  end = std::min<uint64_t>(end, id.capacity);
  // The size is capped at end, so hiddenFirst cannot fall below 0: 4 blocks at stride 256 with end
  // 10000 give size 1024 and first 8976.
  id.hiddenSize = static_cast<uint32_t>(std::min<uint64_t>(uint64_t{blocks} * stride, end));
  id.hiddenFirst = static_cast<uint32_t>(end - id.hiddenSize);
}

}  // namespace

ControllerTraits TraitsOf(const std::string& controller) {
  ControllerTraits t;
  // A signature that is not four characters long, or whose prefix is unknown, leaves the default
  // traits with Family::None.
  if (controller.size() != 4) return t;
  std::string sig = controller.substr(0, 3);
  char digit = controller[3];
  if (sig == "Vtq") {
    t.family = Family::Qd426;
    t.chipCode = DigitCode(digit, '1', '4', 0x81, 0x81);
    t.checksBlockSum = false;
    t.knowsDeviceStatus = false;
    t.defaultVid = 0x0B3E, t.defaultPid = 0x0530;
  } else if (sig == "QD0" || sig == "QD1") {
    t.family = Family::Qd421;
    t.chipCode = sig == "QD0" ? DigitCode(digit, '0', '6', 0x10, 0x10) : DigitCode(digit, '0', '5', 0x1A, 0x10);
    t.needsSpareTag = HasTaggedInfoPages(t.chipCode);
    t.keepsHiddenArea = HasHiddenArea(t.chipCode);
    t.defaultVid = 0x0B3E, t.defaultPid = 0x0531;
  } else if (sig == "QD2") {
    t.family = Family::Qd427;
    t.chipCode = DigitCode(digit, '0', '5', 0x20, 0x20);
    t.hasSensorByDefault = true;
    t.keepsHiddenArea = true;
    t.defaultVid = 0x2C59, t.defaultPid = 0x1B27;
  } else if (sig == "QD7") {
    t.family = Family::JqmUfd;
    t.chipCode = DigitCode(digit, '0', '5', 0x70, 0x70);
    t.defaultVid = 0x0B3E, t.defaultPid = 0x0531;
  }
  return t;
}

uint32_t InfoCopyPage(const Geometry& g, const ControllerTraits& traits, int copy) {
  // Copy 0 is page 0; copy 1 lies one block stride later, or half a stride for QD427 with half
  // blocks.
  if (copy == 0) return 0;
  bool halves = traits.family == Family::Qd427 && (g.config.flashFlags & kFlagHalfBlocks);
  return halves ? g.config.blockStride / 2 : g.config.blockStride;
}

ControllerIdentity ReadControllerIdentity(const NandFlash& flash, const ControllerTraits& traits,
                                          const ControllerIdentity& fallback) {
  const Geometry& g = flash.geometry();
  const FlashConfigFields& c = g.config;
  ControllerIdentity id = fallback;
  id.infoCopy = -1;
  id.logicalBlocksPerZone = c.logicalBlocksPerZone;
  uint32_t perZone = c.logicalBlocksPerZone;

  std::vector<uint8_t> page(g.pageSize);
  uint8_t spare[kSpareBytes];
  // The loop stops at the first valid copy; when copy 0 is out of range or invalid, copy 1 is
  // tried.
  for (int copy = 0; copy < 2 && id.infoCopy < 0; ++copy) {
    uint32_t address = InfoCopyPage(g, traits, copy);
    if (!flash.ValidPage(address)) continue;
    flash.ReadData(address, page.data());
    if (!CopyValid(page.data(), traits)) continue;
    if (traits.needsSpareTag) {
      flash.ReadSpare(address, spare);
      if (std::memcmp(spare, kInfoSpareTag, sizeof kInfoSpareTag)) continue;
    }
    const uint8_t* b = page.data();
    id.infoCopy = copy;
    std::memcpy(id.inquiry, b + 64, 36);
    id.vid = LittleEndian(b + 34);
    id.pid = LittleEndian(b + 36);
    // Byte 62 equal to 0xFE selects the per-zone tables and returns early; otherwise the usable
    // count at 30 applies to every zone.
    if (b[62] == 0xFE) {
      id.zoneBlocks = ZoneTableEntries(b, c);
      uint64_t blocks = 0;
      for (uint32_t entry : id.zoneBlocks) blocks += entry;
      id.capacity = static_cast<uint32_t>(std::min<uint64_t>(blocks * c.blockStride, UINT32_MAX));
      PlaceHiddenArea(b, traits, c.blockStride, id);
      return id;
    }
    uint16_t usable = LittleEndian(b + 30);
    if (IsPlaneFlashType(g.config.flashType)) {
      usable &= 0xFF;
      id.logicalBlocksPerZone = usable;
    }
    perZone = usable;
  }
  // Also reached when no copy is valid: the configured count then fills every zone, and the hidden
  // area stays as in fallback.
  id.zoneBlocks.assign(size_t{c.zonesPerChip} * c.chipCount, perZone);
  uint64_t sectors = uint64_t{c.zonesPerChip} * c.blockStride * perZone * c.chipCount;
  id.capacity = static_cast<uint32_t>(std::min<uint64_t>(sectors, UINT32_MAX));
  if (id.infoCopy >= 0) PlaceHiddenArea(page.data(), traits, c.blockStride, id);
  return id;
}

}  // namespace trevik::emu
