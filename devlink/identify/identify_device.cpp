/*
 * Probes a disk through a fixed series of device commands and fills its DeviceRecord. Run does
 * INQUIRY first. For controller codes 0x10 and up it then reads the flash configuration and the
 * info block. Write protect, readiness and capacity follow, and any step returning false skips the
 * rest. All steps share one 64 KB work buffer, so each reply is used before the next command
 * overwrites it. The device type and read-only flags found early steer the later steps.
 */
#include "devlink/identify/identify_device.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

#include "devlink/alloc_buffer.h"
#include "devlink/commands/byte_order.h"
#include "devlink/commands/device_commands.h"
#include "devlink/device_record.h"
#include "devlink/devlnk_api.h"
#include "devlink/identify/controller_signature.h"
#include "devlink/identify/flash_geometry.h"
#include "devlink/identify/info_search.h"
#include "devlink/identify/partition_capacity.h"
#include "devlink/info_block/info_placement.h"
#include "shared/platform/clock.h"

namespace trevik {

namespace {

constexpr size_t kWorkBufferSize = 64 * 1024;
constexpr uint8_t kDeviceTypeCdRom = 5;
constexpr uint8_t kReadOnlyFlagsNone = 0xFF;

bool Failed(const DeviceRecord* record) { return record->Errors() & DEVERR_COMMAND; }

// Step by step; each returns false when identification ends there.
class Identification {
 public:
  Identification(DeviceRecord* record, const IdentifyOptions& options, uint8_t* buffer)
      : r_(record), options_(options), buffer_(buffer) {}

  void Run() {
    if (!Inquiry()) return;
    // Codes below 0x10, including 0 for an unknown signature, skip the flash and info-block steps
    // and are marked as having no info copy.
    if (r_->chipCode >= 0x10) {
      if (!FlashConfiguration()) return;
      if (!InfoBlock()) return;
    } else {
      r_->infoCopy = kNoInfoCopy;
    }
    if (!WriteProtect()) return;
    if (!Readiness()) return;
    Capacity();
  }

 private:
  bool Inquiry() {
    if (!SendInquiry(buffer_, r_)) return false;
    // IsHighSpeed is an optional hook; without it the link counts as not high speed.
    r_->highSpeed = g_devLnk.IsHighSpeed ? uint32_t(g_devLnk.IsHighSpeed(r_->portIndex)) : 0;
    r_->chipCode = ChipCodeFromSignature(buffer_ + 36);
    // For codes below 0x10 the INQUIRY texts are not copied and deviceType_ stays 0.
    if (r_->chipCode < 0x10) return true;
    deviceType_ = buffer_[0] & 0x1F;
    std::memcpy(r_->vendorId, buffer_ + 8, sizeof r_->vendorId);
    std::memcpy(r_->productId, buffer_ + 16, sizeof r_->productId);
    std::memcpy(r_->revision, buffer_ + 32, sizeof r_->revision);
    return true;
  }

  bool FlashConfiguration() {
    if (!ReadFlashConfig(buffer_, r_)) return false;
    FlashConfig config;
    // memcpy takes the reply out of the byte buffer without assuming it is aligned for
    // FlashConfig.
    std::memcpy(&config, buffer_, sizeof config);
    ApplyFlashConfig(config, r_);
    return r_->flashType != 0;
  }

  bool InfoBlock() {
    InfoSearchResult search;
    if (!SearchInfoBlock(r_, buffer_, &search)) return false;
    readOnlyFlags_ = search.readOnlyFlags;
    // Multi-plane flash without an info block tells nothing more until the
    // flow writes one; its write-protect switch is still asked, so that a
    // protected disk is refused before its flow as every other disk is.
    if (search.usedDefaults && IsPlaneFlashType(r_->flashType)) {
      WriteProtect();
      return false;
    }
    // Only an accepted copy goes on to the spare-tag check; defaults or an identity-only copy
    // continue straight to write protect.
    return !search.accepted || SpareTag();
  }

  // Controllers that tag their info pages: a copy without the tag means
  // 512-byte sectors and nothing more to learn.
  bool SpareTag() {
    if (!HasTaggedInfoPages(r_->chipCode)) return true;
    static constexpr uint8_t kTag[6] = {0x6C, 0x6C, 0xC6, 0xC6, 0xFF, 0xFF};
    uint8_t spare[16] = {};
    // r_->infoCopy was set to the accepted copy by SearchInfoBlock, so this reads that copy's
    // spare bytes.
    if (!ReadSpareArea(InfoCopyPage(*r_, r_->infoCopy), spare, r_)) return false;
    if (std::memcmp(spare, kTag, sizeof kTag) == 0) return true;
    r_->sectorSize = 512;
    // An untagged copy fixes 512-byte sectors and stops here, so readiness and capacity are not
    // asked.
    return false;
  }

  bool WriteProtect() {
    if (deviceType_ == kDeviceTypeCdRom) return true;
    // CD-ROM devices and read-only flags other than 0 or 0xFF skip the switch query and leave
    // writeProtect unchanged.
    if (readOnlyFlags_ != 0 && readOnlyFlags_ != kReadOnlyFlagsNone) return true;
    uint8_t sense[8] = {};
    r_->writeProtect = ReadWriteProtect(sense, r_);
    // The returned value is the protect state, so failure is judged by the DEVERR_COMMAND bit
    // instead.
    return !Failed(r_);
  }

  bool Readiness() {
    // Codes up to 0x11 write two registers instead of polling TEST UNIT READY.
    if (r_->chipCode <= 0x11) {
      return WriteRegister(0x81, 3, 0, r_) && WriteRegister(0x87, 3, 0, r_);
    }
    // At most 100 tries with 50 ms between them, about 5 s. Each retry first fetches sense data. A
    // cancel request ends the loop with the same error as a timeout.
    for (int attempt = 0; attempt < kReadyTries; ++attempt) {
      if (options_.cancel && options_.cancel->load(std::memory_order_relaxed)) break;
      if (attempt > 0) {
        RequestSense(buffer_, r_);
        if (Failed(r_)) return false;
        SleepMs(kReadyRetryMs);
      }
      if (TestUnitReady(r_)) return true;
    }
    r_->AddError(DEVERR_COMMAND);  // never became ready
    return false;
  }

  void Capacity() {
    std::optional<uint64_t> diskSectors;  // what READ CAPACITY says, where asked
    if (deviceType_ == kDeviceTypeCdRom) {
      r_->sectorSize = 512;
    } else {
      if (!ReadCapacity(buffer_, r_)) return;
      // Bytes 6-7 of the READ CAPACITY reply hold the low 16 bits of the big-endian block length:
      // 0x02 0x00 gives 512.
      r_->sectorSize = uint32_t(buffer_[6]) << 8 | buffer_[7];
      diskSectors = CapacitySectors(buffer_);
    }
    // Without an info copy, capacity keeps the value set by geometry or the zone tables.
    if (r_->infoCopy == kNoInfoCopy) return;
    if (RecordFamilyOf(r_->chipCode) == FAMILY_421) {
      if (options_.qd421InitialErase != '0') return;
    }
    int read = ReadsByVendorCommand427(r_->chipCode) ? VendorReadSectors(0, 1, buffer_, 0, r_) : ReadSectors(0, 1, buffer_, 0, r_);
    if (!read) return;
    // A partition that ends past the disk's last sector does not tell its capacity.
    if (auto sectors = FirstPartitionSectors(buffer_, diskSectors)) r_->capacity = *sectors;
  }

  DeviceRecord* r_;
  const IdentifyOptions& options_;
  uint8_t* buffer_;
  uint8_t deviceType_ = 0;
  // Starts as "none" so that when no info block is searched, WriteProtect still asks the switch.
  uint8_t readOnlyFlags_ = kReadOnlyFlagsNone;
};

}  // namespace

void IdentifyDevice(DeviceRecord* record, const IdentifyOptions& options) {
  std::unique_ptr<uint8_t, decltype(&std::free)> buffer(static_cast<uint8_t*>(AllocBuffer(kWorkBufferSize)),
                                                        &std::free);
  std::memset(buffer.get(), 0, kWorkBufferSize);
  Identification(record, options, buffer.get()).Run();
}

}  // namespace trevik
