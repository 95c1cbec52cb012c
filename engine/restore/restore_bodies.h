#pragma once

namespace trevik {

struct DeviceRecord;

// The Restore command (phase 247): returns the flash to its initial state and
// rebuilds the bad-block map; each body ends the job itself.
// RestoreByPatterns: the host tests every block with six patterns.
// RestoreType0E (flash type 0x000E): the controller restores zone by zone,
// the map comes from its logical-to-physical tables.
// RestoreType7X (flash types 0x70-0x7F): the controller restores chip by
// chip, the map comes from range checks (phase 241).
// The two controller restores take their parameters from g_restoreMode.
void RestoreByPatterns(DeviceRecord& record);
void RestoreType0E(DeviceRecord& record);
void RestoreType7X(DeviceRecord& record);

}  // namespace trevik
