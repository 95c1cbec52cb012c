#pragma once
// Shared pieces of every bad-block scan: the geometry a scan can work with,
// spare-area and pattern tests, the stop-guarded block walk with its zone
// accounting, the bad-count and usable tables in their two layouts, and the
// Tolerance write-back.
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "devlink/device_record.h"
#include "engine/common/block_verdict.h"
#include "engine/common/geometry_check.h"
#include "engine/common/step_buffer.h"
#include "engine/scan/tolerance_rules.h"
#include "params/device_param_record.h"

namespace trevik {

// ---- geometry

// Which table layout a scan fills: chip k and zone z at row k, column z; or
// doubled, chip k owning two rows (the half-size-zone layout of the info
// block).
enum class ZoneLayout { kChip, kDoubled };

// Checks the needs of engine/common/geometry_check.h and, for a scan that
// fills zone tables, that every zone of every chip has a cell in `layout`.
// Otherwise adds DEVERR_BAD_BLOCKS and returns false; nothing is sent then.
bool RequireScanGeometry(DeviceRecord& record, unsigned needs);
bool RequireScanGeometry(DeviceRecord& record, unsigned needs, ZoneLayout layout);

// ---- spare areas and patterns

// The strict test of the Scan Block: good only when bytes 4 and 5 are 0xFF.
inline bool IsStrictGoodSpare(const uint8_t* spare) { return spare[4] == 0xFF && spare[5] == 0xFF; }


// The first word of the restore test pattern 1 and where it sits in a page.
struct PatternWord {
  uint32_t offset;
  uint32_t word;  // little-endian
};
inline constexpr PatternWord kPatternUnitA{4048, 0x71711C1C};
inline constexpr PatternWord kPatternUnitB{2032, 0x1CC7711C};
// 0x71711C1C at 4048 with a block stride of 64, else 0x1CC7711C at 2032.
PatternWord HostPatternWord(const DeviceRecord& record);
bool CarriesPattern(const StepBuffer& page, PatternWord pattern);

enum class Probe { kPresent, kAbsent, kFailed };
// Reads `page` into the zeroed buffer and looks for the pattern.
Probe ProbePage(DeviceRecord& record, uint32_t page, StepBuffer& buffer, PatternWord pattern);
// The probe of the second pattern copy, at the first page of block 4096; a
// disk with no block 4096 has no such copy and is not read.
Probe ProbeBlock4096(DeviceRecord& record, StepBuffer& buffer, PatternWord pattern);

// ---- the block walk

// Tests one block (its number and first page address).
using BlockTest = std::function<Verdict(uint32_t block, uint32_t firstPage)>;

// The reads of the block tests, as SendJudged sends them: the spare area of
// `page` (the buffer zeroed first when `zeroFirst`), and one page.
std::optional<Verdict> ReadSpare(DeviceRecord& record, uint32_t page, StepBuffer& spare, bool zeroFirst = false);
std::optional<Verdict> ReadOnePage(DeviceRecord& record, uint32_t page, StepBuffer& buffer);

// percent as done x 100 / total, in 64 bits; 0 for an empty total.
uint32_t PercentOf(uint64_t done, uint64_t total);

// Walks every block in order: percent, the test, the block's map bit when it
// is bad, and its zone's count. At the end of each zone of `zoneBlocks`
// blocks (and after the last block) the zone's count is added to
// totalBadBlocks and appended to `zoneBad`. With `endOnStop` the walk ends
// after a block when the stop flag is set. True when every block was read
// and judged. False when the step is to end at once, judging nothing: a
// command failed, or a stop left blocks unread (the counts of a walk cut
// short say nothing about the disk, so they must not set an error bit,
// raise a Tolerance or fill the zone tables).
bool WalkBlocks(DeviceRecord& record, uint32_t zoneBlocks, const BlockTest& test, std::vector<uint16_t>& zoneBad,
                bool endOnStop = false);

// The two counts the reserve rule of the host scans compares: M, the largest
// zone count, and Z0, zone 0's count plus 2 once zone 0 was walked whole.
struct ZoneStats {
  int64_t worst = 0;
  int64_t zone0 = 0;
};
ZoneStats StatsOf(const std::vector<uint16_t>& zoneBad, uint32_t totalBlocks, uint32_t zoneBlocks);
// Z0 > M: the zone-0 rule with W = Z0; otherwise the largest-zone rule, W = M.
ZoneRule RuleFor(const ZoneStats& stats);
inline int64_t WFor(const ZoneStats& stats) { return RuleFor(stats) == ZoneRule::kZoneZero ? stats.zone0 : stats.worst; }

// ---- zone tables

// The zones of a disk (zonesPerChip x chipCount, in scan order) with their
// bad counts, and where each zone's usable count goes in zoneTable or
// zoneTable2.
class ZoneTables {
 public:
  ZoneTables(const DeviceRecord& record, ZoneLayout layout);

  size_t zones() const { return bad.size(); }
  // Stores a zone's bad count; zones beyond the disk's are dropped.
  void StoreBad(size_t zone, uint16_t count) {
    if (zone < bad.size()) bad[zone] = count;
  }
  void StoreAll(const std::vector<uint16_t>& zoneBad);
  int64_t BadTotal() const;
  // Writes the usable counts into their cells, first clearing zoneTable (and
  // zoneTable2 for the doubled layout) unless `clear` is false.
  void WriteUsable(DeviceRecord& record, const std::vector<uint16_t>& usable, bool clear = true) const;
  // The smallest usable count of the disk's zones as their cells hold it.
  uint16_t SmallestUsable(const DeviceRecord& record) const;

  std::vector<uint16_t> bad;

 private:
  ZoneLayout layout_;
  std::vector<uint8_t> tables_, rows_, columns_;
};

// ---- Tolerance

// The family's Tolerance as the scans read it (under the write-back lock).
inline int32_t ToleranceOf(const DeviceParamRecord& params) { return LoadTolerance(params); }
// Stores the rule's write-back value, if any, and returns R.
int32_t TakeReserve(DeviceParamRecord& params, const Reserve& reserve);

// ---- controller scans

// Sends StartBadBlockScan (or its mode 1) while the stop flag is clear and
// then waits chipCount x `msPerChip`; the wait is skipped with the command.
// False when the command failed.
bool RunControllerScan(DeviceRecord& record, bool mode1, uint32_t msPerChip);

// EndBlockPass, sent whatever the stop flag holds (`guarded` false) or only
// while it is clear. False when the command failed.
bool EndPass(DeviceRecord& record, bool guarded);

}  // namespace trevik
