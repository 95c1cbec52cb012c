#pragma once
// The "Format" steps of the four flows: partition table, boot region, FATs,
// root directory and label of every area of the disk's partition plan, each
// write read back and compared. The outcome is in the record: phase 246,
// DEVERR_FORMAT_WRITE for an unusable plan or a read-back mismatch,
// DEVERR_COMMAND (from the command) for a failed write or read.
//
// fatType: 0 automatic, 1 FAT12, 2 FAT16, else FAT32 (a volume too small for
// the type gets the type its cluster count gives). clusterBytes: 0
// automatic, 1 FAT16 at half the cluster limit, else a fixed cluster size.
#include <cstdint>

#include "diskfmt/format/format_plan.h"
#include "diskfmt/format/plan_writer.h"

namespace trevik {

struct DeviceRecord;
struct DeviceParamRecord;
class SectorDevice;

// QD426 (0x80-0x8F, 0x10) and QD421 (0x11-0x1F) disks; bootLabel is text.
void FormatFatVolume(uint8_t fatType, uint16_t clusterBytes, const char* bootLabel,
                     DeviceRecord& record);
// QD427 disks (0x20-0x2F): the first volume follows the disk's info block.
void FormatFatVolume427(uint8_t fatType, uint16_t clusterBytes, const char* bootLabel,
                        DeviceRecord& record);
// JQM-UFD disks (0x70-0x7F): labelField is the 11-byte VolumeID field.
void FormatFatVolumeJQMUFD(uint8_t fatType, uint16_t clusterBytes, const char* labelField,
                           DeviceRecord& record);

// The family record's fields the planner reads, with unset options as '0'.
FamilyFormatOptions FormatOptionsOf(const DeviceParamRecord& params);

// Plans and writes a disk on `device`, reporting into `record` as the steps do.
WriteOutcome FormatDiskOn(SectorDevice& device, DeviceRecord& record, const FormatInputs& inputs);

}  // namespace trevik
