#pragma once
// The scan of multi-plane flash (types 0x70-0x7F): the controller reports
// the bad blocks 64 at a time, the host counts them per plane and turns the
// worst plane's count into the disk's reserve parameters.
namespace trevik {

struct DeviceRecord;

enum class PlaneScanMode {
  kChkblk,     // erases with the range commands; records the worst plane and the second copy
  kScanBlock,  // reads the map only and ends the pass
};

void RunPlaneScan(DeviceRecord& record, PlaneScanMode mode);

}  // namespace trevik
