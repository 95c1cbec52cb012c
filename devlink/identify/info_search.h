#pragma once
// The search for a valid info-block copy at identification, and what the
// record takes from it (or the family's defaults when no copy stands).
#include <cstdint>

namespace trevik {

struct DeviceRecord;

struct InfoSearchResult {
  bool accepted = false;         // a copy was accepted: infoCopy is 0 or 1
  bool usedDefaults = false;     // no copy stood: the family's default identity was set
  uint8_t readOnlyFlags = 0xFF;  // byte 56 of the last well-formed copy, 0xFF when none
};

// Reads copy 0 and, when it does not stand, copy 1 (each: its page-4 page,
// then its info page) into `buffer` (64 KB) and fills the record's
// identity, usable blocks, zone tables, capacity, page4Config and infoCopy.
// False when a command failed (DEVERR_COMMAND) or the disk reports more
// chips or zones than the zone tables hold (DEVERR_INFO_CHECK).
bool SearchInfoBlock(DeviceRecord* record, uint8_t* buffer, InfoSearchResult* result);

}  // namespace trevik
