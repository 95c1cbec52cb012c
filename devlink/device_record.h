#pragma once
#include <atomic>
#include <cstdint>
#include <cstring>
#include <string>

namespace trevik {

// Controller families, selected by the controller code of a disk.
enum ChipFamily : uint8_t {
  FAMILY_NONE = 0,
  FAMILY_426,
  FAMILY_421,
  FAMILY_427,
  FAMILY_JQMUFD,
};

// Which family a controller code belongs to is asked two ways, and they differ
// only for 0x10, a QD421 controller that runs the QD426 flow.
//
// The production flow a code runs: 0x80-0x8F and 0x10 the QD426 flow,
// 0x11-0x1F QD421, 0x20-0x2F QD427, 0x70-0x7F JQM-UFD; FAMILY_NONE otherwise.
ChipFamily FlowFamilyOf(uint8_t chipCode);

// The family the code's high nibble names (0x8 QD426, 0x1 QD421, 0x2 QD427,
// 0x7 JQM-UFD; FAMILY_NONE otherwise): the parameter record the disk reads,
// the branch a step takes inside and the settings the disk is checked
// against. 0x10 gives QD421.
ChipFamily RecordFamilyOf(uint8_t chipCode);

// The questions below are asked by the library's emulated disks too, so
// they stay inline here.

// QD421 controllers 0x1B-0x1F, whose info pages are written with
// WriteInfoPages and carry its spare tag.
inline bool HasTaggedInfoPages(uint8_t chipCode) { return chipCode >= 0x1B && chipCode <= 0x1F; }

// QD421 controllers that keep a hidden area beyond the disk's areas:
// 0x16-0x19 and 0x1B-0x1F.
inline bool HasHiddenArea(uint8_t chipCode) {
  return (chipCode >= 0x16 && chipCode <= 0x19) || HasTaggedInfoPages(chipCode);
}

// QD427 controllers past 0x20 (0x21-0x2F): they read their sectors by the
// vendor command, also where identification and the disk-format check read
// sector 0.
inline bool ReadsByVendorCommand427(uint8_t chipCode) { return chipCode >= 0x21 && chipCode <= 0x2F; }

// Controllers whose logical sectors are reached by the vendor pair FD 0E /
// FD 0F: those with a hidden area and QD427 0x21-0x2F.
inline bool UsesVendorSectorCommands(uint8_t chipCode) {
  return HasHiddenArea(chipCode) || ReadsByVendorCommand427(chipCode);
}

// Flash types 0x70-0x7F: multi-plane flash with paths of its own.
inline bool IsPlaneFlashType(uint16_t flashType) { return (flashType & 0xF0) == 0x70; }

// Phase codes a step writes while it runs.
enum DevicePhase : uint8_t {
  PHASE_NONE = 0,
  PHASE_VERIFY_SENSOR = 224,
  PHASE_INIT_ERASE = 240,
  PHASE_CHKBLK = 241,
  PHASE_CHK_L2P_BLK = 242,
  PHASE_STRESS = 243,
  PHASE_ERASE = 244,
  PHASE_UPDATE_USB_INFO = 245,
  PHASE_FORMAT = 246,
  PHASE_RESTORE = 247,
  PHASE_CHECK_USB_INFO = 248,
  PHASE_CHECK_DISK_FORMAT = 249,
  PHASE_COPY_FILES = 250,
  PHASE_ERASE_DISK = 252,
  PHASE_UPDATE_USB_PAGE4_INFO = 253,
  PHASE_CLEAR_BLK = 254,
};

// The status-column text of a phase with its percentage filled in; empty for
// PHASE_NONE and for codes that are no phase.
std::string PhaseText(uint8_t phase, uint32_t percent);

enum RunState : uint8_t {
  RUN_BUSY = 0,
  RUN_STOPPED = 17,
  RUN_REPORTED = 254,
  RUN_DONE = 255,
};

// Bits of DeviceRecord::errorFlags. Bits are only ever added during a job.
enum DeviceError : uint32_t {
  DEVERR_CHIP_COUNT = 0x1,
  DEVERR_CAPACITY = 0x2,
  DEVERR_DISK_TYPE = 0x4,
  DEVERR_COMMAND = 0x8,
  DEVERR_PRECHECK = 0x10,
  DEVERR_FAMILY_FILTER = 0x20,
  DEVERR_BAD_BLOCKS = 0x40,
  DEVERR_RESERVE_EXCEEDED = 0x80,  // the only bit that lets a flow go on
  DEVERR_CHANNEL_MODE = 0x100,
  DEVERR_USB_MODE = 0x200,
  DEVERR_L2P_TABLE = 0x800,
  DEVERR_SENSOR = 0x4000,
  DEVERR_INFO_CHECK = 0x40000,
  DEVERR_INFO_WRITE = 0x80000,
  DEVERR_STRESS = 0x800000,
  DEVERR_CLEAR_BLK = 0x1000000,
  DEVERR_SOURCE_UNREADABLE = 0x2000000,
  DEVERR_DISK_FORMAT = 0x4000000,
  DEVERR_FORMAT_WRITE = 0x8000000,
  DEVERR_COPY_SIZE = 0x10000000,
  DEVERR_PLAN_TOO_LARGE = 0x20000000,
  DEVERR_SOURCE_TOO_LARGE = 0x40000000,
  DEVERR_COPY_FAILED = 0x80000000,
};

// The "Code:" token of error bit `bit` (3 to 31): bit 3 is "0x28 ", bit i
// from 4 up is ((i / 4) + 3) * 16 + 2^(i mod 4) in lower-case hexadecimal,
// each followed by one blank. Bits 0-2 have tokens of the device check.
std::string ErrorBitToken(unsigned bit);

// Blocks the bad-block map can describe.
inline constexpr uint32_t kMaxMapBlocks = 4096 * 64;

// One port slot's disk: identity, flash geometry, partition plan, step
// results, error word, phase and run state. It is the only channel between a
// worker and the user-interface thread.
//
// The record is not byte-packed: nothing stores or sends it as bytes, and the
// four run fields are atomics, read by the view's timer while the worker
// writes them. runState is written last with release ordering (SetRunState)
// and read with acquire ordering (GetRunState), so a reader that sees a
// final state sees every other field the worker wrote before it.
//
// phase and percent are published as one pair: the worker changes them only
// through SetPhase, SetPhaseOnly and SetPercent, which count progressSequence
// up to an odd value before and to the next even value after, and the view
// reads them only through ReadProgress, which reads again when the count
// changed meanwhile. So a row never shows one step's name with another
// step's percentage. The count is the last field of the record.
struct DeviceProgress {
  uint8_t phase = 0;
  uint32_t percent = 0;
};

struct DeviceRecord {
  uint8_t portIndex = 0;
  uint16_t vid = 0;
  uint16_t pid = 0;
  char vendorId[8] = {};
  char productId[16] = {};
  char revision[4] = {};
  uint8_t chipCode = 0;
  uint32_t sectorSize = 0;
  uint16_t blocksPerZone = 0;
  uint8_t pagesPerBlock = 0;
  uint8_t zonesPerChip = 0;
  uint8_t chipCount = 0;
  uint8_t reserveCount = 0;
  uint16_t logicalBlocksPerZone = 0;
  uint16_t blockStride = 0;
  uint32_t pageSize = 0;
  uint32_t totalBlocks = 0;
  char serialNumber[14] = {};
  uint8_t serialModeA = 0;
  uint8_t serialModeB = 0;
  uint16_t flashType = 0;
  uint32_t capacity = 0;
  uint8_t writeProtect = 0;
  uint8_t planes = 0;
  uint32_t worstPlaneBadCount = 0;
  uint32_t totalBadBlocks = 0;
  uint32_t l2pBadEntries = 0;
  uint64_t badBlockMap[4096] = {};
  uint16_t usableBlocksPerZone = 0;
  uint16_t zoneTable[4][8] = {};
  uint16_t zoneTable2[4][8] = {};
  uint16_t partitionBound1 = 0;
  uint16_t partitionBound2 = 0;
  uint16_t partitionBound3 = 0;
  std::atomic<uint32_t> errorFlags{0};
  std::atomic<uint8_t> phase{0};
  std::atomic<uint32_t> percent{0};
  std::atomic<uint8_t> runState{0};
  uint32_t highSpeed = 0;
  uint8_t flashFlags = 0;
  uint16_t l2pParamA = 0;
  uint16_t l2pParamB = 0;
  uint8_t secondSignatureOnly = 0;
  uint8_t page4Config[8] = {};
  uint8_t infoCopy = 0;
  uint8_t failedChipMask = 0;
  // Set with DEVERR_BAD_BLOCKS when a step found no usable layout for the
  // disk's geometry (engine/common/geometry_check.h): the flow ends there.
  uint8_t geometryRefused = 0;
  // What a step found this disk could not take of its plan (a source larger
  // than its volume, an image larger than its area, areas that do not fit
  // the blocks the scans left): one line naming the source and the rows,
  // written by the step that sets the error bit, before the final run state.
  char planRefusal[1024] = {};
  std::atomic<uint32_t> progressSequence{0};  // odd while phase and percent change

  DeviceRecord() = default;
  DeviceRecord(const DeviceRecord&) = delete;
  DeviceRecord& operator=(const DeviceRecord&) = delete;

  // Clears every field to zero and sets portIndex, as before every job.
  void Clear(uint8_t port);

  void AddError(uint32_t bits) { errorFlags.fetch_or(bits, std::memory_order_relaxed); }
  uint32_t Errors() const { return errorFlags.load(std::memory_order_relaxed); }
  // The worker's writes of the pair (one thread writes a record at a time).
  void SetPhase(uint8_t code, uint32_t pct = 0) { PublishProgress(code, pct); }
  // A new phase that keeps the percentage shown so far.
  void SetPhaseOnly(uint8_t code) { PublishProgress(code, percent.load(std::memory_order_relaxed)); }
  // The percentage alone: the pair stays whole with the current phase.
  void SetPercent(uint32_t pct) { percent.store(pct, std::memory_order_release); }
  // Phase and percent as one pair, from any thread.
  DeviceProgress ReadProgress() const;
  void SetRunState(uint8_t state) { runState.store(state, std::memory_order_release); }
  uint8_t GetRunState() const { return runState.load(std::memory_order_acquire); }

  // The first refusal a step notes stays; a longer text is cut to fit.
  void NotePlanRefusal(const std::string& text);
  std::string PlanRefusal() const { return std::string(planRefusal, strnlen(planRefusal, sizeof planRefusal)); }

  bool IsBlockBad(uint32_t block) const {
    return block < kMaxMapBlocks && (badBlockMap[block / 64] >> (block % 64)) & 1u;
  }
  // Marks are dropped for blocks beyond the map, never written out of it.
  void MarkBlockBad(uint32_t block) {
    if (block < kMaxMapBlocks) badBlockMap[block / 64] |= uint64_t{1} << (block % 64);
  }

 private:
  void PublishProgress(uint8_t code, uint32_t pct);
};

}  // namespace trevik
