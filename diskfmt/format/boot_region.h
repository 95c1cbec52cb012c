#pragma once
// The sector images of one volume's boot region, FAT head and label entry.
#include <cstdint>
#include <ctime>
#include <vector>

#include "diskfmt/format/volume_layout.h"

namespace trevik {

struct BootFields {
  uint32_t sectorSize = 512;
  uint32_t startOffset = 0;  // track offset behind the master boot record, 0 without one
  bool hasMbr = false;
  uint32_t serial = 0;
  char label[11] = {};       // blank-padded
  fat::TemplateSet templateSet = fat::TemplateSet::kB;
};

// Boot sector (FAT12/FAT16: one sector image; FAT32: boot sector, FSInfo and
// third sector, each a 512-byte image at the start of its device sector).
std::vector<uint8_t> BuildBootRegion(const VolumeLayout& v, const BootFields& f);

// The first bytes of each FAT: media descriptor and end-of-chain entries (on
// FAT32 the root directory's cluster 2 is marked end of chain).
std::vector<uint8_t> FatHead(FatType type);

// A volume-label directory entry with the write time of `localTime`.
std::vector<uint8_t> LabelEntry(const char label[11], const std::tm& localTime);

// The 11 bytes of a label: `text` up to its first 0 or 0xCC byte, padded with
// blanks. False when the text holds nothing but 0, 0xCC and blanks.
bool NormaliseLabel(const char* text, size_t length, char out[11]);

// The two 15-bit draws of the C runtime's generator seeded with `seconds`,
// as r1 * 65536 + r2.
uint32_t VolumeSerialFromTime(uint32_t seconds);

}  // namespace trevik
