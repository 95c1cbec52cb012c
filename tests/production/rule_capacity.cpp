#include "tests/production/rule_capacity.h"

#include <algorithm>
#include <numeric>

namespace trevik::test {

namespace {

constexpr uint8_t kSmallPage = 0x04, kLargePage = 0x08, kLastPage = 0x10, kPage4K = 0x20, kHalfZones = 0x40,
                  kHalfBlocks = 0x80;

uint8_t ChipCodeOf(const std::string& controller) {
  const int digit = controller.back() - '0';
  if (controller.rfind("Vtq", 0) == 0) return static_cast<uint8_t>(0x80 + digit);
  if (controller.rfind("QD0", 0) == 0) return static_cast<uint8_t>(0x10 + digit);
  if (controller.rfind("QD1", 0) == 0) return static_cast<uint8_t>(0x1A + digit);
  if (controller.rfind("QD2", 0) == 0) return static_cast<uint8_t>(0x20 + digit);
  return static_cast<uint8_t>(0x70 + digit);
}

// The disk's geometry, as the flows read it.
struct Flash {
  uint8_t chip, type, flags;
  uint32_t pageSize, zoneBlocks, zones, chips, stride, logical, blocks, capacity, planes;
  bool smallType() const { return type >= 0x60 && type <= 0x63; }
  bool plane() const { return (type & 0xF0) == 0x70; }
  size_t diskZones() const { return size_t{zones} * chips; }
};

// Bad blocks of each run of `size` blocks, in block order.
std::vector<int64_t> CountsBy(const Flash& f, const std::vector<uint32_t>& bad, uint32_t size) {
  std::vector<int64_t> counts((f.blocks + size - 1) / size, 0);
  for (uint32_t b : bad)
    if (b < f.blocks) ++counts[b / size];
  return counts;
}

// W of the host scans: zone 0's count plus 2 when it is above every zone's
// count, else the largest count.
int64_t WorstOfZones(const std::vector<int64_t>& counts) {
  if (counts.empty()) return 0;
  const int64_t largest = *std::max_element(counts.begin(), counts.end());
  return std::max(counts[0] + 2, largest);
}

// W <= R: (K - R) x m; W >= K: none (the disk fails); else (K - W) x m.
int64_t ReserveRule(int64_t w, int64_t r, int64_t k, int64_t m) {
  if (w <= r) return r >= k ? -1 : (k - r) * m;
  return w >= k ? -1 : (k - w) * m;
}

// The block budget handed out round robin over the zones (scan order)
// while a zone's usable plus bad count stays below the cap.
std::vector<int64_t> RoundRobin(const std::vector<int64_t>& bad, int64_t cap, int64_t reserve) {
  const int64_t n = static_cast<int64_t>(bad.size());
  const int64_t total = std::accumulate(bad.begin(), bad.end(), int64_t{0});
  int64_t budget = total > n * reserve ? n * cap - total : n * (cap - reserve);
  std::vector<int64_t> usable(bad.size(), 0);
  for (bool placed = true; budget > 0 && placed;) {
    placed = false;
    for (size_t z = 0; z < usable.size() && budget > 0; ++z)
      if (usable[z] + bad[z] < cap) ++usable[z], --budget, placed = true;
  }
  return usable;
}

// The 504/508 rule: the round robin, then zone 0 gives 2 blocks to the
// last zone whose bad count (or usable plus bad count) is below 504; with
// no such zone nothing moves.
std::vector<int64_t> Rule508(const Flash& f, const std::vector<int64_t>& bad, int64_t cap, int64_t reserve,
                             bool receiverByTotal) {
  std::vector<int64_t> usable = RoundRobin(bad, cap, reserve);
  if (f.flags & kSmallPage) return usable;
  for (size_t z = usable.size(); z-- > 0;)
    if ((receiverByTotal ? usable[z] + bad[z] : bad[z]) < 504) {
      usable[0] -= 2;
      usable[z] += 2;
      break;
    }
  return usable;
}

// The per-chip formula of flash type 0x000E with base K and reserve R.
std::vector<int64_t> ChipFormula(const Flash& f, const std::vector<int64_t>& bad, int64_t k, int64_t r) {
  std::vector<int64_t> usable(bad.size(), 0);
  const int64_t z = f.zones;
  for (size_t chip = 0; chip < f.chips; ++chip) {
    const auto first = bad.begin() + static_cast<std::ptrdiff_t>(chip * f.zones);
    const int64_t chipBad = std::accumulate(first, first + z, int64_t{0});
    const int64_t laterBad = chipBad - *first;
    for (int64_t i = 1; i < z; ++i) usable[chip * f.zones + i] = first[i] < 1016 ? k - r - first[i] : 0;
    usable[chip * f.zones] = chipBad > z * r ? 1016 * z - (z - 1) * (k - r) - *first : k - (k - 1016) * z + laterBad - r;
  }
  return usable;
}

RuleCapacity Uniform(const Flash& f, int64_t blocks) {
  RuleCapacity c;
  if (blocks <= 0) return c;
  c.known = true;
  c.zoneBlocks.assign(f.diskZones(), blocks);
  return c;
}

RuleCapacity Tables(const std::vector<int64_t>& usable) {
  RuleCapacity c;
  c.known = std::all_of(usable.begin(), usable.end(), [](int64_t u) { return u > 0; });
  c.zoneBlocks = usable;
  return c;
}

// The table scan of QD421 (and of chip code 0x10), after its first step.
// `oneCount`: chip code 0x10's block offers one count for every zone.
RuleCapacity TableScan421(const Flash& f, const std::vector<uint32_t>& bad, bool oneCount) {
  const std::vector<int64_t> counts = CountsBy(f, bad, f.zoneBlocks);
  const bool halfZones = f.flags & kHalfZones;
  const int64_t start = halfZones ? 508 : (f.chip >= 0x13 || (f.flags & kLargePage) || f.chips <= 1) ? 1016 : 0;
  if (start == 0) {
    const int64_t k = f.smallType() ? 508 : 1020, r = f.smallType() ? 8 : 20;
    return Uniform(f, std::min<int64_t>(ReserveRule(WorstOfZones(counts), r, k, 1), 1000));
  }
  if (start == 1016 && f.zones > 8) return {};  // the chip layout has no cells for the zones
  if (oneCount) return Uniform(f, std::min<int64_t>(start, 1000));
  if (start == 508) return Tables(Rule508(f, counts, 508, 8, false));
  if (f.type == 0x0E) return Tables(ChipFormula(f, counts, 1068, 52));
  return Tables(RoundRobin(counts, f.smallType() ? 508 : 1016, f.smallType() ? 8 : 16));
}

// Multi-plane flash: the plane branch's fixed 125 logical blocks a zone.
RuleCapacity PlaneBranch(const Flash& f) {
  if (f.type < 0x72 || f.type > 0x74) return {};
  return Uniform(f, 125);
}

RuleCapacity Flow426(const Flash& f, const std::vector<uint32_t>& bad) {
  const bool chip10 = f.chip == 0x10;
  int64_t usable = 0;
  if (f.pageSize == 512 && !(f.flags & kLastPage)) {
    if ((f.type & 0xF0) != 0x60)
      usable = 1020 - 20;
    else if (f.smallType())
      usable = ReserveRule(WorstOfZones(CountsBy(f, bad, f.zoneBlocks)), 8, 508, 1);
    else
      return {};
  } else if (f.flags & kLastPage) {
    usable = ReserveRule(WorstOfZones(CountsBy(f, bad, f.zoneBlocks)), 20, 1020, 1);
  } else if ((f.type & 0x0F) == 0x0E) {
    usable = chip10 ? ReserveRule(WorstOfZones(CountsBy(f, bad, f.zoneBlocks / 2)), 11, 506, 2) : (506 - 11) * 2;
  } else {
    if (f.capacity >= 4000000) return {};  // the reserve by capacity of larger disks is not worked out here
    usable = ReserveRule(WorstOfZones(CountsBy(f, bad, f.zoneBlocks / 2)), 10, 510, 2);
  }
  if (usable <= 0) return {};
  if (chip10) return f.plane() ? PlaneBranch(f) : TableScan421(f, bad, true);
  if ((f.flags & kHalfBlocks) || f.plane()) return {};  // refused for the geometry
  if (f.pageSize != 512) {
    // The count of bad table entries of the last zone read against what the
    // first scan left unused.
    const std::vector<int64_t> counts = CountsBy(f, bad, f.zoneBlocks);
    if (counts.back() > 1016 - usable) return {};
  }
  return Uniform(f, std::min<int64_t>(usable, 1000));
}

RuleCapacity Flow421(const Flash& f, const std::vector<uint32_t>& bad) {
  if (f.plane()) return PlaneBranch(f);
  if ((f.flags & kHalfBlocks) && !(f.flags & kPage4K) && f.chip > 0x14) return {};  // paired zones: refused
  return TableScan421(f, bad, false);
}

RuleCapacity Flow427(const Flash& f, const std::vector<uint32_t>& bad) {
  if (f.plane() || f.zones > 8) return {};  // refused
  const std::vector<int64_t> counts = CountsBy(f, bad, f.zoneBlocks);
  if (f.flags & kHalfBlocks) return Tables(RoundRobin(counts, 1008, 28));
  if (f.type == 0x0E) return Tables(ChipFormula(f, counts, 1066, 50));
  return Tables(RoundRobin(counts, f.smallType() ? 508 : 1016, f.smallType() ? 8 : 16));
}

RuleCapacity FlowJQMUFD(const Flash& f, const std::vector<uint32_t>& bad) {
  if ((f.flags & kHalfBlocks) && f.chip > 0x70) return {};  // paired zones: refused
  if (f.flags & kHalfZones) {
    const bool lastPage = f.flags & kLastPage;
    return Tables(Rule508(f, CountsBy(f, bad, f.zoneBlocks), lastPage ? 504 : 508, lastPage ? 12 : 8, true));
  }
  // The value identification found: a fresh disk's logical blocks a zone.
  return Uniform(f, std::min<int64_t>(f.logical, 1000));
}

}  // namespace

uint64_t RuleCapacity::Sectors(uint32_t stride) const {
  return uint64_t(std::accumulate(zoneBlocks.begin(), zoneBlocks.end(), int64_t{0})) * stride;
}

RuleCapacity CapacityByRules(const std::string& controller, const DevLnkEmuDiskInfo& fresh,
                             const std::vector<uint32_t>& bad) {
  const Flash f{ChipCodeOf(controller), fresh.flashType,     fresh.flashFlags,
                fresh.pageSize,         fresh.blocksPerZone, fresh.zonesPerChip,
                fresh.chipCount,        fresh.blockStride,   fresh.logicalBlocksPerZone,
                fresh.totalBlocks,      fresh.capacity,      fresh.planes};
  if (f.zoneBlocks == 0 || f.zones == 0 || f.chips == 0) return {};
  if (f.chip >= 0x80 || f.chip == 0x10) return Flow426(f, bad);
  if (f.chip < 0x20) return Flow421(f, bad);
  if (f.chip < 0x70) return Flow427(f, bad);
  return FlowJQMUFD(f, bad);
}

std::vector<int64_t> ZoneRooms(const DevLnkEmuDiskInfo& fresh, const std::vector<uint32_t>& bad) {
  const bool multiPlane = (fresh.flashType & 0xF0) == 0x70;
  std::vector<int64_t> rooms(size_t{fresh.zonesPerChip} * fresh.chipCount, int64_t{fresh.blocksPerZone} - 2);
  if (multiPlane || rooms.empty()) return rooms;
  rooms[0] -= 2;
  for (uint32_t b : bad)
    if (b / fresh.blocksPerZone < rooms.size()) --rooms[b / fresh.blocksPerZone];
  for (int64_t& room : rooms) room = std::max<int64_t>(room, 0);
  return rooms;
}

bool Fits(const RuleCapacity& rules, const std::vector<int64_t>& rooms) {
  if (!rules.known || rules.zoneBlocks.size() != rooms.size()) return false;
  for (size_t z = 0; z < rooms.size(); ++z)
    if (rules.zoneBlocks[z] > rooms[z]) return false;
  return true;
}

}  // namespace trevik::test
