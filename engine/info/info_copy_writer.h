#pragma once
// Writes a built info page into both copies and verifies each, by the rules
// of the disk's family. One copy's erase, write and read-back are never split
// by the stop flag: a stop is only honoured before a copy begins, so a copy
// is never left erased by a stop.
#include <cstdint>

namespace trevik {

struct DeviceRecord;

// What a read-back usable-blocks word (bytes 30-31) above 1000 does (above
// 1016 in a block with zone tables, where the scans' 1016 is a sound value).
enum class UsableCheck : uint8_t {
  kNone,
  kEraseCopy,         // the copy is bad after an erase of its block
  kEraseBoth,         // the blocks of both copies are erased, the copy is bad
  kEraseBothOnCopy0,  // as kEraseBoth, tested on copy 0 only
};

struct CopyWriteRules {
  bool checkSpareMarks = false;  // before the erase: spare bytes 4-5 other than 0xFF make the copy bad
  bool rangeErase = false;       // erase with EraseBlockRange (4 blocks on chip 0) instead of EraseBlock
  bool readSpareBeforeWrite = false;  // the spare area is read before the write (not examined)
  bool infoPageWrite = false;    // write with WriteInfoPages (the disk tags the spare)
  UsableCheck usableCheck = UsableCheck::kNone;
  bool anyBadCopyEndsStep = false;  // without DGSupprt, a bad copy ends the step, not only a bad erase
  bool sendAlways = false;          // sent whatever the stop flag holds (the initial writes)
};

struct CopiesResult {
  bool completed = false;  // both copies were attempted and no command failed
  int badCopies = 0;
};

// Writes `page` (pageSize bytes) into copy 0, then copy 1. A bad copy is
// tolerated when `tolerateOneBad` (the family's DGSupprt '1'); otherwise it
// adds DEVERR_INFO_WRITE, and a copy bad before its write (spare mark or
// erase failure) ends the step. Both copies bad add DEVERR_INFO_WRITE. The
// read-back goes to a separate cleared buffer.
CopiesResult WriteInfoCopies(DeviceRecord& record, const uint8_t* page, const CopyWriteRules& rules,
                             bool tolerateOneBad);

// The family's DGSupprt of the record's controller is '1'.
bool ToleratesOneBadCopy(const DeviceRecord& record);

// The geometry every info writer and reader needs (a page size of 512 to
// 65536 bytes, a block stride); otherwise adds `errorBit` and returns false.
bool RequireInfoGeometry(DeviceRecord& record, uint32_t errorBit);

}  // namespace trevik
