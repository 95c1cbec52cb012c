/*
 * Turns per-zone bad counts into usable counts. A scan takes a budget from UsableBudget, or one
 * zone's value from ApplyReserveRule, then spreads it with HandOutRoundRobin, evens it with
 * RoundToMultiples and shifts blocks with MoveTwoBlocks or MovePairedBlocks. Every step edits the
 * same usable vector in place and checks room against the parallel bad vector and the cap.
 * ApplyChipFormula is a separate path that computes one chip's zones directly. Results go into
 * 16-bit cells, so they are clamped to 0..0xFFFF.
 */
#include "engine/scan/usable_rules.h"

#include <algorithm>

namespace trevik {

namespace {

constexpr uint32_t kBadBlocks = 0x40;
constexpr uint32_t kReserveExceeded = 0x80;

// Clamping keeps a negative or oversized value from wrapping when it is cast to 16 bits.
uint16_t ClampUsable(int64_t value) { return static_cast<uint16_t>(std::clamp<int64_t>(value, 0, 0xFFFF)); }

bool HasRoom(const std::vector<uint16_t>& usable, const std::vector<uint16_t>& bad, size_t zone, int64_t more,
             int32_t cap) {
  // Widening to int64 keeps the sum from overflowing the 16-bit counts.
  return int64_t{usable[zone]} + bad[zone] + more <= cap;
}

}  // namespace

int64_t ZoneRoom(int64_t zoneBlocks, int64_t bad, bool firstZone) {
  constexpr int64_t kSpareBlocks = 2, kInfoBlocks = 2;
  // Example: a first zone of 1024 blocks with 20 bad ones holds 1024 - 20 - 2 - 2 = 1000. The
  // result never goes below 0.
  return std::max<int64_t>(zoneBlocks - bad - kSpareBlocks - (firstZone ? kInfoBlocks : 0), 0);
}

bool EveryZoneHolds(int64_t usable, int64_t zoneBlocks, const std::vector<uint16_t>& zoneBad) {
  for (size_t z = 0; z < zoneBad.size(); ++z)
    if (usable > ZoneRoom(zoneBlocks, zoneBad[z], z == 0)) return false;
  return true;
}

// Example k = 508, m = 2, r = 12: w = 10 gives (508 - 12) x 2 = 992 with no error. w = 30 gives
// (508 - 30) x 2 = 956 with 0x80.
UsableResult ApplyReserveRule(int64_t w, int32_t r, int32_t k, int32_t m) {
  if (w <= r) {
    if (r >= k) return {0, kBadBlocks};
    return {ClampUsable(int64_t{k - r} * m), 0};
  }
  if (w >= k) return {0, kBadBlocks};
  return {ClampUsable((k - w) * m), kReserveExceeded};
}

BlockBudget UsableBudget(int64_t zones, int32_t k, int32_t r, int64_t badTotal) {
  // Example with 4 zones, k = 1016, r = 20: a bad total of 100 is above 80, so the budget is 4064
  // - 100 = 3964, exceeded. A bad total of 60 gives 4 x 996 = 3984.
  if (badTotal > zones * r) return {std::max<int64_t>(zones * k - badTotal, 0), true};
  return {std::max<int64_t>(zones * (k - r), 0), false};
}

int64_t HandOutRoundRobin(std::vector<uint16_t>& usable, const std::vector<uint16_t>& bad, int64_t blocks,
                          int32_t cap) {
  bool placed = true;
  // Passes repeat until the blocks run out or a whole pass places nothing, so full zones cannot
  // stall the loop.
  while (blocks > 0 && placed) {
    placed = false;
    // Each pass gives each zone at most one block, so zones that are not full end within one block
    // of each other, with the earlier zones in scan order taking the extra.
    for (size_t z = 0; z < usable.size() && blocks > 0; ++z) {
      if (!HasRoom(usable, bad, z, 1, cap)) continue;
      ++usable[z];
      --blocks;
      placed = true;
    }
  }
  return blocks;
}

void RoundToMultiples(std::vector<uint16_t>& usable, const std::vector<uint16_t>& bad, int32_t d, int32_t cap) {
  if (d <= 1) return;
  int64_t remainders = 0;
  // The summed remainders limit how many zones may round up. Example d = 2 with {5, 6, 7}: the sum
  // is 2, so the last zone rises to 8 and the first falls to 4, and the total stays 18.
  for (uint16_t u : usable) remainders += u % d;
  for (size_t z = usable.size(); z-- > 0;) {
    const int32_t rest = usable[z] % d;
    if (rest == 0) continue;
    // A zone without room for the rise is rounded down instead.
    if (remainders > 0 && HasRoom(usable, bad, z, d - rest, cap)) {
      usable[z] = static_cast<uint16_t>(usable[z] + d - rest);
      remainders -= d;
    } else {
      usable[z] = static_cast<uint16_t>(usable[z] - rest);
    }
  }
}

void MoveTwoBlocks(std::vector<uint16_t>& usable, const std::vector<uint16_t>& bad, Receiver receiver, int32_t cap) {
  if (usable.empty()) return;
  // Zone 0 gives up at most what it holds.
  const uint16_t amount = std::min<uint16_t>(2, usable[0]);
  if (amount == 0) return;
  usable[0] = static_cast<uint16_t>(usable[0] - amount);
  for (size_t z = usable.size(); z-- > 0;) {
    // The receiver mode decides whether a zone is judged by its bad count alone or by usable plus
    // bad.
    const int64_t measure = receiver == Receiver::kBadBelow504 ? bad[z] : int64_t{usable[z]} + bad[z];
    if (measure >= 504 || !HasRoom(usable, bad, z, amount, cap)) continue;
    usable[z] = static_cast<uint16_t>(usable[z] + amount);
    return;
  }
  usable[0] = static_cast<uint16_t>(usable[0] + amount);  // no zone can take them
}

void MovePairedBlocks(std::vector<uint16_t>& usable, const std::vector<uint16_t>& bad, unsigned offset,
                      int32_t cap) {
  const size_t giverPartner = PartnerZone(0, offset);
  if (giverPartner >= usable.size()) return;
  // Each giver gives the same amount, capped by the smaller of the two.
  const uint16_t amount = std::min<uint16_t>({2, usable[0], usable[giverPartner]});
  if (amount == 0) return;
  usable[0] = static_cast<uint16_t>(usable[0] - amount);
  usable[giverPartner] = static_cast<uint16_t>(usable[giverPartner] - amount);
  for (size_t z = usable.size(); z-- > 0;) {
    const size_t partner = PartnerZone(static_cast<unsigned>(z), offset);
    if (partner >= usable.size()) continue;
    // The zone and its partner must both have room, because they receive together.
    if (!HasRoom(usable, bad, z, amount, cap) || !HasRoom(usable, bad, partner, amount, cap)) continue;
    usable[z] = static_cast<uint16_t>(usable[z] + amount);
    usable[partner] = static_cast<uint16_t>(usable[partner] + amount);
    return;
  }
  usable[0] = static_cast<uint16_t>(usable[0] + amount);
  usable[giverPartner] = static_cast<uint16_t>(usable[giverPartner] + amount);
}

ChipFormulaResult ApplyChipFormula(const std::vector<uint16_t>& bad, int32_t r, const ChipFormula& formula) {
  ChipFormulaResult result;
  const int32_t zones = static_cast<int32_t>(bad.size());
  if (zones == 0) return result;
  int64_t chipBad = 0, laterBad = 0;
  for (int32_t z = 0; z < zones; ++z) {
    chipBad += bad[z];
    if (z > 0) laterBad += bad[z];
  }
  result.exceeded = chipBad > int64_t{zones} * r;
  result.usable.assign(zones, 0);
  for (int32_t z = 1; z < zones; ++z) {
    // A zone with 1016 or more bad blocks stays at 0 without setting failed.
    if (bad[z] >= 1016) continue;
    const int64_t value = int64_t{formula.zoneBase} - r - bad[z];
    if (value <= 0) result.failed = true;
    result.usable[z] = ClampUsable(value);
  }
  const int64_t chipBlocks = int64_t{1016} * zones;
  // Example unexceeded with 8 zones, zoneBase 1068, r = 20: 1068 - 52 x 8 - 20 = 632, plus the
  // later zones' bad counts.
  const int64_t zone0 = result.exceeded
                            ? chipBlocks - int64_t{zones - 1} * (formula.zoneBase - r) - bad[0]
                            : formula.zoneBase - int64_t{formula.zoneBase - 1016} * zones + laterBad - r;
  // The value goes into a 16-bit cell: judged as the signed word it becomes.
  const int16_t word = static_cast<int16_t>(static_cast<uint16_t>(zone0 & 0xFFFF));
  // As a signed word, a value of 0x8000 or more reads negative, so it fails as well.
  if (word <= 0 || zone0 > 0x7FFF) result.failed = true;
  result.usable[0] = ClampUsable(zone0);
  return result;
}

}  // namespace trevik
