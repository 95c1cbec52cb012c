/*
 * Builds the per-block tests of the host scans as lambdas that read spare areas or pages through
 * the record and return a Verdict. A read that ends early hands back its own verdict unchanged.
 * The lambdas capture this and reuse the members spare_ and page_, so the HostScan must outlive
 * them. The options decide whether bad blocks are marked, whether the pattern test erases, and
 * which spare check SpareGood applies. ProbeHostPattern sets pattern_ and must run before
 * PatternTest.
 */
#include "engine/scan/host_scans.h"

#include "devlink/commands/device_commands.h"
#include "devlink/device_record.h"
#include "engine/common/flash_rules.h"
#include "engine/common/guarded_command.h"

namespace trevik {

namespace {

// Byte 4 passes at 0xFF or 0x01, whatever kStrict holds.
bool ByteFourGood(const uint8_t* spare) { return spare[4] == 0xFF || spare[4] == 0x01; }

uint32_t PageOf(const DeviceRecord& record, uint32_t firstPage, ScanPage page) {
  switch (page) {
    // Example: firstPage 256 with 64 pages a block gives page 319.
    case ScanPage::kLast: return firstPage + record.pagesPerBlock - 1;
    case ScanPage::kMark: return MarkPage(record, firstPage);
    default: return firstPage;
  }
}

}  // namespace

HostScan::HostScan(DeviceRecord& record, unsigned options) : record_(record), options_(options) {}

bool HostScan::SpareGood() const {
  return (options_ & kStrict) ? IsStrictGoodSpare(spare_.data()) : IsGoodSpare(spare_.data());
}

Verdict HostScan::Bad(uint32_t markPage) {
  // A mark that could not be sent yields kFailed instead of kBad, so the scan can stop.
  if ((options_ & kMarks) && !SendUnlessStopped(record_, [&] { MarkBadBlock(markPage, 1, &record_); }))
    return Verdict::kFailed;
  return Verdict::kBad;
}

BlockTest HostScan::SpreadSpareTest() {
  return [this](uint32_t, uint32_t a) {
    // Example: blockStride 64 gives step 8 and pages a, a+8, up to a+56; the first bad spare ends
    // the loop.
    const uint32_t step = record_.blockStride / 8u;
    for (uint32_t i = 0; i < 8; ++i) {
      if (auto end = ReadSpare(record_, a + i * step, spare_)) return *end;
      if (!SpareGood()) return Bad(a);
    }
    return Verdict::kGood;
  };
}

BlockTest HostScan::SpareTest(ScanPage which) {
  return [this, which](uint32_t, uint32_t a) {
    const uint32_t page = PageOf(record_, a, which);
    if (auto end = ReadSpare(record_, page, spare_)) return *end;
    return SpareGood() ? Verdict::kGood : Bad(page);
  };
}

BlockTest HostScan::HalfBlockTest() {
  return [this](uint32_t, uint32_t a) {
    const uint32_t second = a + record_.blockStride / 2u;
    bool good = true;
    for (uint32_t page : {a, second}) {
      if (auto end = ReadSpare(record_, page, spare_, true)) return *end;
      good = good && SpareGood();
    }
    // Both spares are read before judging, so a read that ends early wins over a bad first half.
    if (good) return Verdict::kGood;
    // The second mark is skipped when the first fails.
    if (Bad(a) == Verdict::kFailed) return Verdict::kFailed;
    return Bad(second);
  };
}

BlockTest HostScan::DowngradeTest() {
  return [this](uint32_t, uint32_t a) {
    const uint32_t page = MarkPage(record_, a);
    if (auto end = ReadSpare(record_, page, spare_)) return *end;
    // Byte 4 is checked first, so a block failing both bytes is marked at its last page.
    if (!ByteFourGood(spare_.data())) return Bad(a + record_.pagesPerBlock - 1);
    if (spare_[5] != 0xFF) return Bad(page);
    return Verdict::kGood;
  };
}

bool HostScan::ProbeHostPattern() {
  const Probe probe = ProbePage(record_, 0, page_, HostPatternWord(record_));
  pattern_ = probe == Probe::kPresent;
  return probe != Probe::kFailed;
}

BlockTest HostScan::PatternTest() {
  return [this](uint32_t, uint32_t a) {
    bool passed = true;
    if (pattern_) {
      const PatternWord word = HostPatternWord(record_);
      for (uint32_t i = 0; i < 8 && passed; ++i) {
        if (auto end = ReadOnePage(record_, a + i, page_)) return *end;
        passed = CarriesPattern(page_, word);
      }
    } else {
      for (uint32_t i = 0; i < 4 && passed; ++i) {
        // This branch uses IsGoodSpare whatever kStrict holds.
        if (auto end = ReadSpare(record_, a + i, spare_)) return *end;
        passed = IsGoodSpare(spare_.data());
      }
    }
    return EraseAndJudge(a, passed);
  };
}

// A block that passed is erased and is bad only when the erase fails; one
// that failed is erased (status not examined) and is bad. Without erases the
// test alone judges.
Verdict HostScan::EraseAndJudge(uint32_t a, bool passed) {
  if (!(options_ & kErases)) return passed ? Verdict::kGood : Verdict::kBad;
  uint8_t status[16] = {};
  if (auto end = SendJudged(record_, [&] { EraseBlock(a, status, &record_); })) return *end;
  // A non-zero first status byte makes the block bad even after a passing test.
  if (passed && status[0] == 0) return Verdict::kGood;
  return Bad(a);
}

}  // namespace trevik
