#pragma once
// How the scans turn bad-block counts into usable blocks: the reserve rule of
// the host scans, the block budget of a disk, its round-robin hand-out over
// the zones, the rounding to multiples of d, the two-block moves and the
// per-chip formula of flash type 0x000E. Zones are given in scan order (chip
// by chip, zone by zone), which is also the order the round robin visits.
#include <cstdint>
#include <vector>

namespace trevik {

struct UsableResult {
  uint16_t usable = 0;
  uint32_t errors = 0;  // DEVERR_BAD_BLOCKS or DEVERR_RESERVE_EXCEEDED
};

// W <= R: (K - R) x m; W >= K: a zone beyond repair (0x40); otherwise
// (K - W) x m and the reserve is exceeded (0x80). A reserve of K or more
// leaves nothing usable: 0x40.
UsableResult ApplyReserveRule(int64_t w, int32_t r, int32_t k, int32_t m);

// The logical blocks a zone of `zoneBlocks` blocks with `bad` bad ones can
// hold: the controller keeps two blocks of every zone free for its writes,
// and the disk's first zone also holds the two blocks of the info block.
int64_t ZoneRoom(int64_t zoneBlocks, int64_t bad, bool firstZone);
// Whether every zone (bad counts in scan order) holds `usable` blocks.
bool EveryZoneHolds(int64_t usable, int64_t zoneBlocks, const std::vector<uint16_t>& zoneBad);

// U = n x (K - R), or n x K - T with the reserve exceeded when T > n x R.
struct BlockBudget {
  int64_t blocks = 0;
  bool exceeded = false;
};
BlockBudget UsableBudget(int64_t zones, int32_t k, int32_t r, int64_t badTotal);

// Hands out `blocks` one at a time round robin over the zones while a zone's
// usable plus bad count stays below `cap`; stops when none can take more.
// Returns the blocks that found no zone.
int64_t HandOutRoundRobin(std::vector<uint16_t>& usable, const std::vector<uint16_t>& bad, int64_t blocks,
                          int32_t cap);

// Walks the zones from the last to the first and rounds each count that is
// not a multiple of d up while the sum of the remainders is above 0 (taking
// d from it), down once it is not. A zone is never rounded past `cap`.
void RoundToMultiples(std::vector<uint16_t>& usable, const std::vector<uint16_t>& bad, int32_t d, int32_t cap);

// Which zone takes the two blocks that zone 0 gives up: the first, from the
// last zone backwards, whose bad count (kBadBelow504) or usable plus bad
// count (kTotalBelow504) is below 504.
enum class Receiver { kBadBelow504, kTotalBelow504 };

// Zone 0 gives up two usable blocks (no more than it has) to the receiving
// zone; a zone that would pass `cap` does not receive, and when none can the
// blocks stay where they are.
void MoveTwoBlocks(std::vector<uint16_t>& usable, const std::vector<uint16_t>& bad, Receiver receiver, int32_t cap);

// The partner zone of `zone` in the paired-zone scans: zones pair with the
// zone `offset` further on within groups of 2 x offset.
inline unsigned PartnerZone(unsigned zone, unsigned offset) {
  return zone % (2 * offset) < offset ? zone + offset : zone - offset;
}

// The move of the paired-zone scan: zone 0 and its partner each give up two
// blocks (no more than either has); the last zone whose usable plus bad count
// is below `cap`, and whose partner too has room, gets them with its partner.
void MovePairedBlocks(std::vector<uint16_t>& usable, const std::vector<uint16_t>& bad, unsigned offset,
                      int32_t cap);

// The per-chip formula of flash type 0x000E for one chip of Z zones with bad
// counts b(z): zones 1 to Z - 1 get K - R - b(z) (0 from 1016 bad blocks
// on); zone 0 gets 1016 x Z - (Z - 1) x (K - R) - b(0) when the chip's bad
// total is above Z x R, else K - (K - 1016) x Z + b(1) + ... - R. Unexceeded,
// a chip so offers Z x (1016 - R) blocks whatever its zone count; at 8 zones
// zone 0 gets 8780 (QD421) or 8794 (QD427) - 8128 + b(1) + ... - R.
struct ChipFormula {
  int32_t zoneBase;  // K: 1068 (QD421) or 1066 (QD427)
};
inline constexpr ChipFormula kChipFormula421{1068};
inline constexpr ChipFormula kChipFormula427{1066};
struct ChipFormulaResult {
  std::vector<uint16_t> usable;
  bool exceeded = false;  // the chip's bad total is above zones x R
  bool failed = false;    // zone 0 (or any zone) came out at 0 or below
};
ChipFormulaResult ApplyChipFormula(const std::vector<uint16_t>& bad, int32_t r, const ChipFormula& formula);

}  // namespace trevik
