#pragma once
// The block tests of the host scans, which read spare areas or pages of
// every block. The flow steps mark the blocks they find bad (and the pattern
// scan erases every block); the Scan Block uses the same tests without marks
// or erases.
#include <cstdint>

#include "engine/common/step_buffer.h"
#include "engine/scan/scan_kernel.h"

namespace trevik {

struct DeviceRecord;

// Which page of a block carries the spare area a test reads.
enum class ScanPage {
  kFirst,
  kLast,  // first page + pagesPerBlock - 1
  kMark,  // the last page with flashFlags bit 4, else the first
};

class HostScan {
 public:
  enum Option : unsigned {
    kMarks = 1,   // MarkBadBlock for the blocks found bad
    kErases = 2,  // the pattern test erases every block it passes or fails
    kStrict = 4,  // spare areas are good only with bytes 4 and 5 both 0xFF
  };
  HostScan(DeviceRecord& record, unsigned options);

  // The spare areas of eight pages a + i x (blockStride / 8); marked at a.
  BlockTest SpreadSpareTest();
  // The spare area of one page; marked at the page read.
  BlockTest SpareTest(ScanPage page);
  // The spare areas of both half-blocks (a and a + blockStride / 2), each read
  // into a zeroed buffer; marked at both.
  BlockTest HalfBlockTest();
  // The downgrade-flash test: the spare area of the mark page; a failing
  // byte 4 is marked at the block's last page, a failing byte 5 alone at the
  // page read.
  BlockTest DowngradeTest();
  // With the pattern on page 0: pages a to a + 7 must carry it; without:
  // the spare areas of pages a to a + 3 must be good. Call ProbeHostPattern
  // first.
  BlockTest PatternTest();

  // Reads page 0 and looks for the host pattern word. False when the read
  // failed.
  bool ProbeHostPattern();
  bool patternPresent() const { return pattern_; }

 private:
  bool SpareGood() const;
  Verdict Bad(uint32_t markPage);
  Verdict EraseAndJudge(uint32_t firstPage, bool passed);

  DeviceRecord& record_;
  unsigned options_;
  StepBuffer spare_{16};
  StepBuffer page_;
  bool pattern_ = false;
};

}  // namespace trevik
