/*
 * Builds the byte images a volume's format writes: the boot region from a per-set template with
 * its BPB and extended fields overwritten from the layout and BootFields, the first FAT bytes, and
 * the volume-label directory entry. It also trims labels to 11 blank-padded bytes and derives the
 * volume serial from a time seed. FAT12/16 get a single template-sized image, while FAT32 gets
 * boot sector, FSInfo and third sector.
 */
#include "diskfmt/format/boot_region.h"

#include <cstring>

#include "diskfmt/fat/fat_layout.h"

namespace trevik {
namespace {

void FillCommonBpb(fat::CommonBpb& b, const VolumeLayout& v, const BootFields& f) {
  b.bytesPerSector = static_cast<uint16_t>(f.sectorSize);
  b.sectorsPerCluster = v.sectorsPerCluster;
  b.reservedSectors = v.reservedSectors;
  b.fatCount = 2;
  b.media = fat::kMediaFixed;
  // With a boot record, both sectors-per-track and hidden sectors take the start offset; without
  // one they are 63 and 0.
  b.sectorsPerTrack = static_cast<uint16_t>(f.hasMbr ? f.startOffset : 63);
  b.heads = 255;
  b.hiddenSectors = f.hasMbr ? f.startOffset : 0;
}

void FillExtended(fat::ExtendedBootRecord& e, const BootFields& f, const char* type) {
  e.driveNumber = 0x80;
  e.volumeSerial = f.serial;
  std::memcpy(e.volumeLabel, f.label, 11);
  std::memcpy(e.fileSystemType, type, 8);
}

}  // namespace

std::vector<uint8_t> BuildBootRegion(const VolumeLayout& v, const BootFields& f) {
  if (v.type != FatType::kFat32) {
    // The image is a copy of the template, so its length is the template's.
    std::vector<uint8_t> image(fat::Fat16BootTemplate(f.templateSet).begin(),
                               fat::Fat16BootTemplate(f.templateSet).end());
    auto* boot = reinterpret_cast<fat::Fat16BootSector*>(image.data());
    FillCommonBpb(boot->bpb, v, f);
    boot->bpb.rootEntries = 512;
    boot->bpb.sectorsPerFat16 = static_cast<uint16_t>(v.sectorsPerFat);
    // Only one of the two total fields is written; the other keeps whatever the template holds.
    if (v.totalSectors < 65536)
      boot->bpb.totalSectors16 = static_cast<uint16_t>(v.totalSectors);
    else
      boot->bpb.totalSectors32 = v.totalSectors;
    FillExtended(boot->ext, f, v.type == FatType::kFat12 ? "FAT12   " : "FAT16   ");
    return image;
  }
  const size_t sector = f.sectorSize;
  // Each 512-byte structure sits at the start of its own device sector, zero-filled after it. With
  // 4096-byte sectors the image is 12288 bytes.
  std::vector<uint8_t> image(3 * sector, 0);
  std::memcpy(image.data(), fat::Fat32BootTemplate(f.templateSet).data(), 512);
  auto* boot = reinterpret_cast<fat::Fat32BootSector*>(image.data());
  FillCommonBpb(boot->bpb, v, f);
  boot->bpb.totalSectors32 = v.totalSectors;
  boot->sectorsPerFat32 = v.sectorsPerFat;
  boot->rootCluster = 2;
  boot->fsInfoSector = 1;
  boot->backupBootSector = 6;
  FillExtended(boot->ext, f, "FAT32   ");

  auto* info = reinterpret_cast<fat::FsInfoSector*>(image.data() + sector);
  info->leadSignature = fat::kFsInfoLeadSignature;
  info->structSignature = fat::kFsInfoStructSignature;
  info->freeClusters = fat::kFsInfoUnknown;
  // Cluster 2 holds the root directory, so the free search starts at 3, and the free count is left
  // as unknown.
  info->nextFreeCluster = 3;
  info->trailSignature = fat::kFsInfoTrailSignature;

  uint8_t* third = image.data() + 2 * sector;
  // Set B takes its third sector from a template; other sets carry only the 55 AA signature.
  if (f.templateSet == fat::TemplateSet::kB) {
    std::memcpy(third, fat::Fat32BootSector2Template().data(), 512);
  } else {
    third[510] = 0x55;
    third[511] = 0xAA;
  }
  return image;
}

std::vector<uint8_t> FatHead(FatType type) {
  switch (type) {
    case FatType::kFat12: return {0xF8, 0xFF, 0xFF};
    case FatType::kFat16: return {0xF8, 0xFF, 0xFF, 0xFF};
    case FatType::kFat32:
      return {0xF8, 0xFF, 0xFF, 0x0F, 0xFF, 0xFF, 0xFF, 0x0F, 0xFF, 0xFF, 0xFF, 0x0F};
  }
  return {};
}

std::vector<uint8_t> LabelEntry(const char label[11], const std::tm& t) {
  std::vector<uint8_t> bytes(fat::kDirEntryBytes, 0);
  auto* e = reinterpret_cast<fat::DirEntry*>(bytes.data());
  std::memcpy(e->name, label, 11);
  e->attributes = fat::ATTR_VOLUME_ID;
  // FAT packing: hour * 2048 + minute * 32 + seconds / 2. For 13:45:30 this gives 26624 + 1440 +
  // 15 = 28079. The date packs years since 1980, month and day in the same way.
  e->writeTime = static_cast<uint16_t>(t.tm_hour * 2048 + t.tm_min * 32 + t.tm_sec / 2);
  e->writeDate = static_cast<uint16_t>((t.tm_year + 1900 - 1980) * 512 + (t.tm_mon + 1) * 32 + t.tm_mday);
  return bytes;
}

bool NormaliseLabel(const char* text, size_t length, char out[11]) {
  std::memset(out, ' ', 11);
  bool any = false;
  for (size_t i = 0; i < 11 && i < length; ++i) {
    const auto c = static_cast<uint8_t>(text[i]);
    // The text ends at a 0 or 0xCC byte. any notes whether a non-blank was kept.
    if (c == 0 || c == 0xCC) break;
    out[i] = static_cast<char>(c);
    any = any || c != ' ';
  }
  return any;
}

uint32_t VolumeSerialFromTime(uint32_t seconds) {
  uint32_t state = seconds;
  auto draw = [&state] {
    // Each draw returns 15 bits, so r1 * 65536 + r2 stays below 2^31.
    state = state * 214013u + 2531011u;
    return (state >> 16) & 0x7FFF;
  };
  uint32_t r1 = draw();
  uint32_t r2 = draw();
  return r1 * 65536 + r2;
}

}  // namespace trevik
