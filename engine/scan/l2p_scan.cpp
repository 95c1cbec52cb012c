#include "engine/scan/l2p_scan.h"

#include <algorithm>
#include <vector>

#include "devlink/commands/device_commands.h"
#include "devlink/device_record.h"
#include "engine/common/flash_rules.h"
#include "engine/common/geometry_check.h"
#include "engine/common/guarded_command.h"
#include "engine/common/step_buffer.h"
#include "engine/info/info_steps.h"
#include "engine/scan/scan_kernel.h"
#include "engine/scan/usable_rules.h"
#include "engine/scan/zone_decisions.h"
#include "params/device_param_record.h"

namespace trevik {

namespace {

constexpr uint32_t kControllerScanMs = 10000;
constexpr uint32_t kControllerScanMode1Ms = 8000;
// The most usable blocks a zone's single count can offer in an info block.
constexpr int64_t kMaxUsableBlocks = 1000;

// Which entries of the 2048-entry reply belong to the zone just read.
struct EntryLayout {
  uint16_t zone0First;
  uint16_t laterFirst;
  uint16_t count;
  ZoneLayout layout;
  bool paired = false;  // blocks in groups of four, two pairs
};

constexpr EntryLayout kSmall60{0, 1024, 512, ZoneLayout::kChip};
constexpr EntryLayout kHalfZones{0, 512, 512, ZoneLayout::kDoubled};
constexpr EntryLayout kHalfZonesPaired{0, 512, 512, ZoneLayout::kDoubled, true};
constexpr EntryLayout kWholeZones{0, 1024, 1024, ZoneLayout::kChip};

struct Variant {
  void (*writeInitialInfo)(DeviceRecord&);  // sends whatever the stop flag holds
  DeviceParamRecord* params;
  uint8_t patternReads;  // page-0 reads of the 0x000E pattern probe; 0: no probe
  bool probeBlock4096;
  bool registerFixes;    // QD421: register tweaks and the multiplier d
  bool readRegisterCA;   // JQM-UFD
  bool halveL60;         // L halved for flash 0x60-0x63
  bool vendorSectors;    // VendorReadSectors instead of ReadSectors
};

const Variant& VariantOf(L2PFamily family) {
  static const Variant k421{WriteInitialUSBInfo, &g_param421, 2, true, true, false, true, false};
  static const Variant k427{WriteInitialUSBInfo427, &g_param427, 1, false, false, false, true, true};
  static const Variant kJQM{WriteInitialUSBInfoJQMUFD, &g_paramJQMUFD, 0, false, false, true, false, false};
  switch (family) {
    case L2PFamily::k427: return k427;
    case L2PFamily::kJQMUFD: return kJQM;
    default: return k421;
  }
}

bool HalfSizeZones(const DeviceRecord& r) { return r.flashFlags & FLASH_HALF_SIZE_ZONES; }

uint16_t StartingUsable(const DeviceRecord& r, L2PFamily family) {
  switch (family) {
    // Half-size zones hold 508 blocks at most, as on QD421: the 1016 rule
    // would give each zone of 512 blocks nearly twice what it has.
    case L2PFamily::k427: return HalfSizeZones(r) ? 508 : 1016;
    case L2PFamily::kJQMUFD: return HalfSizeZones(r) ? 508 : r.usableBlocksPerZone;
    default:
      if (HalfSizeZones(r)) return 508;
      return (r.chipCode >= 0x13 || (r.flashFlags & FLASH_LARGE_PAGE) || r.chipCount <= 1) ? 1016 : 0;
  }
}

// The entries to parse.
EntryLayout LayoutOf(const DeviceRecord& r, L2PFamily family, int32_t d) {
  const bool small = IsSmallPage60(r.flashType);
  switch (family) {
    case L2PFamily::k427:
    case L2PFamily::kJQMUFD:
      if (HalfSizeZones(r) && !small) return kHalfZones;
      return small ? kSmall60 : kWholeZones;
    default:
      if (small) return kSmall60;
      if (HalfSizeZones(r)) return ((r.flashType & 0xF0) == 0x10 && d == 2) ? kHalfZonesPaired : kHalfZones;
      return kWholeZones;
  }
}

// The zone tables are needed by every rule but rule 0 and the JQM-UFD rule
// that judges a value from the info block.
bool NeedsTables(const DeviceRecord& r, L2PFamily family, uint16_t usable) {
  if (family == L2PFamily::kJQMUFD) return usable == 508 && HalfSizeZones(r);
  return usable != 0;
}

// Turns the entries of each zone's table into map bits and zone counts. The
// block number runs on from zone to zone; zones are blocksPerZone blocks.
class L2PParser {
 public:
  explicit L2PParser(DeviceRecord& record) : record_(record) {}

  // False when a mark failed.
  bool Add(const uint8_t* table, uint32_t first, const EntryLayout& layout) {
    const uint32_t step = layout.paired ? 4 : 1;
    for (uint32_t e = first; e + step <= first + layout.count && block_ < record_.totalBlocks; e += step) {
      if (!layout.paired) {
        Count(IsBadEntry(table, e));
        continue;
      }
      bool bad[4];
      for (uint32_t k = 0; k < 4; ++k) bad[k] = IsBadEntry(table, e + k);
      for (uint32_t k = 0; k < 4; ++k) {
        const uint32_t partner = k ^ 1u;
        if (bad[k] || !bad[partner]) continue;
        if (!MarkPartner(k)) return false;
      }
      for (uint32_t k = 0; k < 4 && block_ < record_.totalBlocks; ++k) Count(bad[k] || bad[k ^ 1u]);
    }
    return true;
  }

  // Stores the count of a zone the tables ended inside.
  void Finish() {
    if (count_ > 0 || block_ % record_.blocksPerZone != 0) EndZone();
  }

  std::vector<uint16_t> zoneBad;

 private:
  static bool IsBadEntry(const uint8_t* table, uint32_t entry) { return table[2 * entry] & 0x80; }

  // The good block of a pair whose partner is bad is marked bad too, at its
  // mark page.
  bool MarkPartner(uint32_t k) {
    const uint32_t first = (block_ + k) * uint32_t{record_.blockStride};
    const uint32_t page = MarkPage(record_, first);
    return SendUnlessStopped(record_, [&] { MarkBadBlock(page, 1, &record_); });
  }

  void Count(bool bad) {
    if (bad) {
      ++count_;
      record_.MarkBlockBad(block_);
    }
    ++block_;
    if (block_ % record_.blocksPerZone == 0) EndZone();
  }

  void EndZone() {
    record_.totalBadBlocks += count_;
    zoneBad.push_back(static_cast<uint16_t>(count_));
    count_ = 0;
  }

  DeviceRecord& record_;
  uint32_t block_ = 0;
  uint32_t count_ = 0;
};

// M of rule 0: zone 0's count plus 2, or a larger count of a later zone.
int64_t WorstOf(const std::vector<uint16_t>& zoneBad) {
  if (zoneBad.empty()) return 2;
  int64_t worst = int64_t{zoneBad[0]} + 2;
  for (size_t z = 1; z < zoneBad.size(); ++z) worst = std::max<int64_t>(worst, zoneBad[z]);
  return worst;
}

void ApplyRule0(DeviceRecord& r, DeviceParamRecord& params, const std::vector<uint16_t>& zoneBad) {
  const Rule0Reserve rule = ZeroRuleReserve(ToleranceOf(params), r.flashType);
  const int32_t reserve = TakeReserve(params, rule.reserve);
  const UsableResult result = ApplyReserveRule(WorstOf(zoneBad), reserve, rule.k, 1);
  r.usableBlocksPerZone = result.usable;
  r.AddError(result.errors);
}

// The JQM-UFD value taken from the info block (or the flash's logical
// blocks a zone) is judged by rule 0's own reserve, never by what that value
// leaves: an earlier Start's reduced value must not pass the same flash.
// More bad blocks than the reserve exceed it (0x80) and a zone with no room
// at all fails the disk (0x40); the value stands while every zone holds it,
// and otherwise shrinks to rule 0's count of the worst zone. Multi-plane
// flash keeps its bad blocks in the planes' own reserve: its value stands.
void JudgeFoundValue(DeviceRecord& r, const std::vector<uint16_t>& zoneBad) {
  if (IsPlaneFlashType(r.flashType)) return;
  const Rule0Reserve rule = ZeroRuleReserve(ToleranceOf(g_paramJQMUFD), r.flashType);
  const int32_t found = r.usableBlocksPerZone;
  if (found > rule.k) return;
  const int64_t worst = WorstOf(zoneBad);
  const UsableResult verdict = ApplyReserveRule(worst, rule.reserve.r, rule.k, 1);
  r.AddError(verdict.errors);
  if (verdict.errors & DEVERR_BAD_BLOCKS) {
    r.usableBlocksPerZone = 0;
    return;
  }
  if (!EveryZoneHolds(found, r.blocksPerZone, zoneBad))
    r.usableBlocksPerZone = static_cast<uint16_t>(std::min<int64_t>(found, rule.k - worst));
}

void Apply508(DeviceRecord& r, L2PFamily family, const ZoneTables& tables, int32_t d) {
  const bool lastPage = r.flashFlags & FLASH_MARK_IN_LAST_PAGE;
  if (family == L2PFamily::kJQMUFD) {
    const int32_t t = ToleranceOf(g_paramJQMUFD);
    const int32_t reserve = TakeReserve(g_paramJQMUFD, lastPage ? RaisedHalf(t, 12, 40, 8) : RaisedHalf(t, 8, 24, 4));
    return DistributeWithMove(r, tables, lastPage ? 504 : 508, reserve, 1, Receiver::kTotalBelow504);
  }
  Apply508Rule421(r, tables, family == L2PFamily::k427 ? g_param427 : g_param421, d);
}

// Chip code 0x10 writes no zone tables, nor does QD427 with half-size zones:
// their block offers one usable count for every zone, which must then be
// what the poorest zone holds, not the rule's 508 or 1016.
bool OffersOneCount(const DeviceRecord& r, L2PFamily family) {
  return r.chipCode == 0x10 || (family == L2PFamily::k427 && HalfSizeZones(r));
}

// Chip code 0x10 keeps the rule's count (its block offers it capped at
// 1000) when every zone holds that many blocks: only a disk whose flash
// cannot hold it takes the poorest zone's count of the tables.
bool OneCountFits(const DeviceRecord& r, L2PFamily family, const std::vector<uint16_t>& zoneBad) {
  if (r.chipCode != 0x10 || family != L2PFamily::k421) return false;
  const int64_t offered = std::min<int64_t>(r.usableBlocksPerZone, kMaxUsableBlocks);
  return EveryZoneHolds(offered, r.blocksPerZone, zoneBad);
}

// The 1016 rule. False when a chip's zone 0 came out at 0 or below (0x40:
// the scan ends at once).
bool Apply1016(DeviceRecord& r, L2PFamily family, ZoneTables& tables) {
  const bool qd427 = family == L2PFamily::k427;
  DeviceParamRecord& params = qd427 ? g_param427 : g_param421;
  const int32_t reserve = TakeReserve(params, Reserve1016(ToleranceOf(params), r.flashType, qd427 ? 50 : 52));
  if (r.flashType != 0x000E) {
    Distribute1016(r, tables, reserve);
    return true;
  }
  return ApplyChipFormulas(r, tables, reserve, qd427 ? kChipFormula427 : kChipFormula421);
}

}  // namespace

void RunL2PScan(DeviceRecord& r, L2PFamily family) {
  const Variant& v = VariantOf(family);
  const uint16_t usable = StartingUsable(r, family);
  // The table layout does not depend on the multiplier read later: a disk
  // whose zones have no cells is refused before the first command.
  const bool tablesNeeded = NeedsTables(r, family, usable);
  const ZoneLayout tableLayout = LayoutOf(r, family, 1).layout;
  const unsigned needs = kNeedSectors | kNeedPages | kNeedBlocks | kNeedChips | kNeedZones;
  if (tablesNeeded ? !RequireScanGeometry(r, needs, tableLayout) : !RequireScanGeometry(r, needs)) return;
  r.SetPhase(PHASE_CHKBLK, 0);
  r.usableBlocksPerZone = usable;
  StepBuffer buffer;

  // The factory pattern of flash type 0x000E decides the controller scans.
  bool pattern = false;
  if (v.patternReads > 0 && r.flashType == 0x000E) {
    const PatternWord word = HostPatternWord(r);
    for (int read = 0; read < v.patternReads + (v.probeBlock4096 ? 1 : 0) && !pattern; ++read) {
      const Probe probe = read < v.patternReads ? ProbePage(r, 0, buffer, word) : ProbeBlock4096(r, buffer, word);
      if (probe == Probe::kFailed) return;
      pattern = probe == Probe::kPresent;
    }
  }

  // Blocks 0 and 1 get the initial info block whatever the stop flag holds.
  uint8_t status[16] = {};
  for (uint32_t block : {0u, 1u})
    if (!SendAlways(r, [&] { EraseBlock(block * uint32_t{r.blockStride}, status, &r); })) return;
  v.writeInitialInfo(r);
  if (r.Errors() & DEVERR_COMMAND) return;

  uint8_t value[16] = {};
  auto readRegister = [&](uint16_t address, uint8_t bank) {
    value[0] = 0;
    return SendAlways(r, [&] { ReadRegister(address, bank, value, &r); });
  };
  auto copyRegister = [&](uint16_t address, uint8_t andMask, uint8_t orMask) {
    return readRegister(address, 2) &&
           SendAlways(r, [&] { WriteRegister(address, 3, static_cast<uint8_t>((value[0] & andMask) | orMask), &r); });
  };
  if (v.registerFixes && r.chipCode == 0x11 && !copyRegister(0x22, 0xF9, 0)) return;
  if (!SendUnlessStopped(r, [&] { ReloadFlashConfig(&r); })) return;
  if (v.registerFixes && (r.flashType & 0xF0) == 0x20 && (r.flashFlags & FLASH_LARGE_PAGE) && r.chipCode <= 0x14) {
    if (!SendAlways(r, [&] { WriteRegister(0xD1, 3, 1, &r); })) return;
    if (!copyRegister(0x25, 0xFB, 0) || !copyRegister(0x26, 0xFF, 0x02)) return;
  }
  buffer.Fill(0);
  if (!SendAlways(r, [&] { ReadFlashConfig(buffer.data(), &r); })) return;
  uint32_t logical = reinterpret_cast<const FlashConfig*>(buffer.data())->LogicalBlocksPerZone();
  if (v.halveL60 && IsSmallPage60(r.flashType)) logical /= 2;
  if (pattern && !RunControllerScan(r, false, kControllerScanMs)) return;
  int32_t d = 1;
  if (v.registerFixes) {
    if (!readRegister(0xD1, 2)) return;
    d = (value[0] == 0 || value[0] == 0xFF) ? 1 : value[0];
  }
  if (v.readRegisterCA && !readRegister(0xCA, 2)) return;

  const EntryLayout layout = LayoutOf(r, family, d);
  const uint64_t zoneSectors = uint64_t{r.blockStride} * logical;
  const uint64_t end = zoneSectors * r.chipCount * r.zonesPerChip;
  if (zoneSectors == 0 || end > UINT32_MAX) {
    RefuseGeometry(r);
    return;
  }

  // The tables of this scan show every bad block of the disk, those found by
  // an earlier scan included: its count replaces theirs.
  r.totalBadBlocks = 0;
  L2PParser parser(r);
  // A table the stop flag kept unread is not parsed, and then no rule
  // judges the counts of the tables before it.
  bool everyTableRead = true;
  for (uint64_t lba = 0, zone = 0; lba < end; lba += zoneSectors, ++zone) {
    r.SetPercent(PercentOf(lba, end));
    const uint32_t sector = static_cast<uint32_t>(lba);
    const bool read = SendUnlessStopped(r, [&] {
      v.vendorSectors ? VendorReadSectors(sector, 1, buffer.data(), 0, &r) : ReadSectors(sector, 1, buffer.data(), 0, &r);
    });
    if (!read) return;
    buffer.Fill(0);
    bool tableRead = false;
    if (!ReadUnlessStopped(r, tableRead, [&] { ReadL2PTable(buffer.data(), &r); })) return;
    everyTableRead = everyTableRead && tableRead;
    if (everyTableRead && !parser.Add(buffer.data(), zone == 0 ? layout.zone0First : layout.laterFirst, layout))
      return;
    if (zone > 0 && !EndPass(r, false)) return;
  }
  if (!everyTableRead) return;
  parser.Finish();

  if (usable == 0) {
    ApplyRule0(r, *v.params, parser.zoneBad);
  } else if (!tablesNeeded) {
    JudgeFoundValue(r, parser.zoneBad);
  } else {
    ZoneTables tables(r, tableLayout);
    tables.StoreAll(parser.zoneBad);
    if (usable == 508) {
      Apply508(r, family, tables, d);
    } else if (!Apply1016(r, family, tables)) {
      return;
    }
    if (OffersOneCount(r, family) && !OneCountFits(r, family, parser.zoneBad))
      r.usableBlocksPerZone = tables.SmallestUsable(r);
  }

  if (pattern && !RunControllerScan(r, true, kControllerScanMode1Ms)) return;
  r.SetPercent(100);
}

}  // namespace trevik
