#pragma once
// The byte layout of a disk's flash file ("portNN.flash"): a snapshot of
// the whole flash state, then the change records that commands appended
// since, one per command that changed the flash. Every field is written
// on its own, padding as zeros, so two disks that got the same commands
// leave the same bytes. Integers are in the host's order (the file never
// leaves the machine that wrote it).
//
// Snapshot: SnapshotHead, totalBlocks StoredBlock, the number of stored
// pages (u64), then per page a StoredPageHead and, when it has data, its
// pageSize data bytes.
// Change record: ChangeRecordHead, then its payload: the number of erased
// pages (u32) and their addresses (u32 each), the number of pages changed
// (u32) with a StoredPageHead (and data) each, where data that repeat one
// 16-byte unit (as test patterns do) are written as that unit
// (kRepeatedUnit), the number of blocks changed
// (u32) with a StoredBlockChange each. A record stands for the state after
// its command: applying it sets what it names, whatever was there. A record
// is written in one piece at the end of the file, after whatever a failed
// write left was cut off; a record whose bytes are not all there (a crash
// while it was written) ends the file.
#include <cstddef>
#include <cstdint>

namespace trevik::emu {

inline constexpr char kFlashFileMagic[8] = {'T', 'R', 'V', 'K', 'N', 'A', 'N', 'D'};
inline constexpr uint32_t kFlashFileVersion = 1;
inline constexpr char kChangeRecordMarker[4] = {'T', 'R', 'V', 'J'};

struct [[gnu::packed]] StoredFlashConfig {
  uint8_t flashType;
  uint8_t flashFlags;
  uint8_t pagesPerBlock;
  uint8_t reserved;
  uint16_t blocksPerZone;
  uint8_t zonesPerChip;
  uint8_t chipCount;
  uint16_t blockStride;
  uint16_t logicalBlocksPerZone;
};
static_assert(sizeof(StoredFlashConfig) == 12);
static_assert(offsetof(StoredFlashConfig, blocksPerZone) == 4);
static_assert(offsetof(StoredFlashConfig, blockStride) == 8);

struct [[gnu::packed]] SnapshotHead {
  char magic[8];
  uint32_t version;
  StoredFlashConfig config;
  uint32_t pageSize;
  uint32_t totalBlocks;
};
static_assert(sizeof(SnapshotHead) == 32);
static_assert(offsetof(SnapshotHead, config) == 12);
static_assert(offsetof(SnapshotHead, totalBlocks) == 28);

struct [[gnu::packed]] StoredBlock {
  uint32_t eraseCount;
  uint8_t flags;
  uint8_t reserved[3];
};
static_assert(sizeof(StoredBlock) == 8);

// StoredPageHead::hasData: no data (the spare only), pageSize data bytes
// follow, or (change records only) a 16-byte unit that fills the page.
enum StoredPageData : uint8_t { kSpareOnly = 0, kWholeData = 1, kRepeatedUnit = 2 };
inline constexpr uint32_t kRepeatedUnitBytes = 16;

struct [[gnu::packed]] StoredPageHead {
  uint32_t page;
  uint8_t hasData;  // StoredPageData
  uint8_t spare[16];
};
static_assert(sizeof(StoredPageHead) == 21);
static_assert(offsetof(StoredPageHead, spare) == 5);

struct [[gnu::packed]] StoredBlockChange {
  uint32_t block;
  StoredBlock state;
};
static_assert(sizeof(StoredBlockChange) == 12);

struct [[gnu::packed]] ChangeRecordHead {
  char marker[4];
  uint32_t payloadBytes;
};
static_assert(sizeof(ChangeRecordHead) == 8);
static_assert(offsetof(ChangeRecordHead, payloadBytes) == 4);

}  // namespace trevik::emu
