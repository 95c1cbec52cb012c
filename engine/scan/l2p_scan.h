#pragma once
// The logical-to-physical table scan: blocks 0 and 1 are erased and get the
// family's initial info block, the controller rebuilds its tables (and may
// run its own bad-block scan), then the table of every zone is read and each
// entry with its top bit set is a bad block. The per-zone counts decide
// usableBlocksPerZone or the zone tables. The QD421 scan (chip codes
// 0x10-0x1F), the QD427 scan and the JQM-UFD scan differ only in the
// settings below.
#include <cstdint>

namespace trevik {

struct DeviceRecord;

enum class L2PFamily { k421, k427, kJQMUFD };

// Runs the scan of `family`; the caller has chosen the branch.
void RunL2PScan(DeviceRecord& record, L2PFamily family);

}  // namespace trevik
