#pragma once
// On-disk layouts of the structures that the formatter writes and the copier
// and checker read: master boot record, FAT12/FAT16 and FAT32 boot sectors,
// FSInfo sector and directory entries. All integers are little-endian on disk;
// the program runs on little-endian hosts only (checked below), so the structs
// are read and written as they stand.
#include <bit>
#include <cstddef>
#include <cstdint>

namespace trevik::fat {

static_assert(std::endian::native == std::endian::little,
              "the on-disk structs are used in host byte order");

inline constexpr uint32_t kBootSectorBytes = 512;
inline constexpr uint16_t kBootSignature = 0xAA55;  // bytes 0x55 0xAA at 510
inline constexpr uint8_t kExtendedBootSignature = 0x29;
inline constexpr uint8_t kMediaFixed = 0xF8;

#pragma pack(push, 1)

// One of the four entries of the partition table.
struct PartitionEntry {
  uint8_t bootFlag;       // 0x80 active, 0 inactive
  uint8_t startHead;
  uint8_t startSector;    // bits 0-5 sector, bits 6-7 cylinder bits 8-9
  uint8_t startCylinder;  // low 8 bits of the cylinder
  uint8_t type;           // 0x01 FAT12, 0x04/0x06 FAT16, 0x0B/0x0C FAT32
  uint8_t endHead;
  uint8_t endSector;
  uint8_t endCylinder;
  uint32_t startLba;
  uint32_t sectorCount;
};
static_assert(sizeof(PartitionEntry) == 16);
static_assert(offsetof(PartitionEntry, type) == 4);
static_assert(offsetof(PartitionEntry, endHead) == 5);
static_assert(offsetof(PartitionEntry, startLba) == 8);
static_assert(offsetof(PartitionEntry, sectorCount) == 12);

struct MasterBootRecord {
  uint8_t bootCode[440];
  uint32_t diskSignature;
  uint16_t reserved;
  PartitionEntry partitions[4];
  uint16_t signature;  // kBootSignature
};
static_assert(sizeof(MasterBootRecord) == 512);
static_assert(offsetof(MasterBootRecord, diskSignature) == 440);
static_assert(offsetof(MasterBootRecord, partitions) == 446);
static_assert(offsetof(MasterBootRecord, signature) == 510);

// BIOS parameter block shared by all FAT types (bytes 0 to 35).
struct CommonBpb {
  uint8_t jump[3];
  char oemName[8];
  uint16_t bytesPerSector;
  uint8_t sectorsPerCluster;
  uint16_t reservedSectors;
  uint8_t fatCount;
  uint16_t rootEntries;     // 0 on FAT32
  uint16_t totalSectors16;  // 0 when the count needs 32 bits, and on FAT32
  uint8_t media;
  uint16_t sectorsPerFat16;  // 0 on FAT32
  uint16_t sectorsPerTrack;
  uint16_t heads;
  uint32_t hiddenSectors;
  uint32_t totalSectors32;
};
static_assert(sizeof(CommonBpb) == 36);
static_assert(offsetof(CommonBpb, oemName) == 3);
static_assert(offsetof(CommonBpb, bytesPerSector) == 11);
static_assert(offsetof(CommonBpb, sectorsPerCluster) == 13);
static_assert(offsetof(CommonBpb, reservedSectors) == 14);
static_assert(offsetof(CommonBpb, fatCount) == 16);
static_assert(offsetof(CommonBpb, rootEntries) == 17);
static_assert(offsetof(CommonBpb, totalSectors16) == 19);
static_assert(offsetof(CommonBpb, media) == 21);
static_assert(offsetof(CommonBpb, sectorsPerFat16) == 22);
static_assert(offsetof(CommonBpb, sectorsPerTrack) == 24);
static_assert(offsetof(CommonBpb, heads) == 26);
static_assert(offsetof(CommonBpb, hiddenSectors) == 28);
static_assert(offsetof(CommonBpb, totalSectors32) == 32);

// Extended boot record fields, at 36 on FAT12/FAT16 and at 64 on FAT32.
struct ExtendedBootRecord {
  uint8_t driveNumber;
  uint8_t reserved;
  uint8_t bootSignature;  // kExtendedBootSignature
  uint32_t volumeSerial;
  char volumeLabel[11];
  char fileSystemType[8];
};
static_assert(sizeof(ExtendedBootRecord) == 26);
static_assert(offsetof(ExtendedBootRecord, bootSignature) == 2);
static_assert(offsetof(ExtendedBootRecord, volumeSerial) == 3);
static_assert(offsetof(ExtendedBootRecord, volumeLabel) == 7);
static_assert(offsetof(ExtendedBootRecord, fileSystemType) == 18);

struct Fat16BootSector {
  CommonBpb bpb;
  ExtendedBootRecord ext;
  uint8_t bootCode[448];
  uint16_t signature;  // kBootSignature
};
static_assert(sizeof(Fat16BootSector) == 512);
static_assert(offsetof(Fat16BootSector, ext) == 36);
static_assert(offsetof(Fat16BootSector, ext) + offsetof(ExtendedBootRecord, bootSignature) == 38);
static_assert(offsetof(Fat16BootSector, ext) + offsetof(ExtendedBootRecord, volumeSerial) == 39);
static_assert(offsetof(Fat16BootSector, ext) + offsetof(ExtendedBootRecord, volumeLabel) == 43);
static_assert(offsetof(Fat16BootSector, ext) + offsetof(ExtendedBootRecord, fileSystemType) == 54);
static_assert(offsetof(Fat16BootSector, bootCode) == 62);
static_assert(offsetof(Fat16BootSector, signature) == 510);

struct Fat32BootSector {
  CommonBpb bpb;
  uint32_t sectorsPerFat32;
  uint16_t extendedFlags;
  uint16_t version;
  uint32_t rootCluster;
  uint16_t fsInfoSector;
  uint16_t backupBootSector;
  uint8_t reserved[12];
  ExtendedBootRecord ext;
  uint8_t bootCode[420];
  uint16_t signature;  // kBootSignature
};
static_assert(sizeof(Fat32BootSector) == 512);
static_assert(offsetof(Fat32BootSector, sectorsPerFat32) == 36);
static_assert(offsetof(Fat32BootSector, extendedFlags) == 40);
static_assert(offsetof(Fat32BootSector, version) == 42);
static_assert(offsetof(Fat32BootSector, rootCluster) == 44);
static_assert(offsetof(Fat32BootSector, fsInfoSector) == 48);
static_assert(offsetof(Fat32BootSector, backupBootSector) == 50);
static_assert(offsetof(Fat32BootSector, ext) == 64);
static_assert(offsetof(Fat32BootSector, ext) + offsetof(ExtendedBootRecord, bootSignature) == 66);
static_assert(offsetof(Fat32BootSector, ext) + offsetof(ExtendedBootRecord, volumeSerial) == 67);
static_assert(offsetof(Fat32BootSector, ext) + offsetof(ExtendedBootRecord, volumeLabel) == 71);
static_assert(offsetof(Fat32BootSector, ext) + offsetof(ExtendedBootRecord, fileSystemType) == 82);
static_assert(offsetof(Fat32BootSector, bootCode) == 90);
static_assert(offsetof(Fat32BootSector, signature) == 510);

inline constexpr uint32_t kFsInfoLeadSignature = 0x41615252;    // "RRaA"
inline constexpr uint32_t kFsInfoStructSignature = 0x61417272;  // "rrAa"
inline constexpr uint32_t kFsInfoTrailSignature = 0xAA550000;
inline constexpr uint32_t kFsInfoUnknown = 0xFFFFFFFF;

struct FsInfoSector {
  uint32_t leadSignature;  // kFsInfoLeadSignature
  uint8_t reserved1[480];
  uint32_t structSignature;  // kFsInfoStructSignature
  uint32_t freeClusters;     // kFsInfoUnknown when not counted
  uint32_t nextFreeCluster;  // hint where to look for a free cluster
  uint8_t reserved2[12];
  uint32_t trailSignature;  // kFsInfoTrailSignature
};
static_assert(sizeof(FsInfoSector) == 512);
static_assert(offsetof(FsInfoSector, structSignature) == 484);
static_assert(offsetof(FsInfoSector, freeClusters) == 488);
static_assert(offsetof(FsInfoSector, nextFreeCluster) == 492);
static_assert(offsetof(FsInfoSector, trailSignature) == 508);

// Attribute bits of a directory entry.
enum DirAttribute : uint8_t {
  ATTR_READ_ONLY = 0x01,
  ATTR_HIDDEN = 0x02,
  ATTR_SYSTEM = 0x04,
  ATTR_VOLUME_ID = 0x08,
  ATTR_DIRECTORY = 0x10,
  ATTR_ARCHIVE = 0x20,
  ATTR_LONG_NAME = 0x0F,  // read-only | hidden | system | volume id
};

inline constexpr uint32_t kDirEntryBytes = 32;
inline constexpr uint8_t kDirEntryFree = 0xE5;  // first name byte of a deleted entry
inline constexpr uint8_t kDirEntryEnd = 0x00;   // first name byte: no entries follow
inline constexpr uint8_t kDirEntryKanjiE5 = 0x05;  // stands for a leading 0xE5 byte

// Short (8.3) directory entry; also the volume-label entry (ATTR_VOLUME_ID).
struct DirEntry {
  char name[11];  // 8 name + 3 extension bytes, blank-padded
  uint8_t attributes;
  uint8_t ntReserved;  // 0x08 lower-case name, 0x10 lower-case extension
  uint8_t createTimeTenths;
  uint16_t createTime;
  uint16_t createDate;
  uint16_t accessDate;
  uint16_t firstClusterHigh;  // FAT32 only
  uint16_t writeTime;         // hour * 2048 + minute * 32 + second / 2
  uint16_t writeDate;         // (year - 1980) * 512 + month * 32 + day
  uint16_t firstClusterLow;
  uint32_t fileSize;
};
static_assert(sizeof(DirEntry) == kDirEntryBytes);
static_assert(offsetof(DirEntry, attributes) == 11);
static_assert(offsetof(DirEntry, createTime) == 14);
static_assert(offsetof(DirEntry, createDate) == 16);
static_assert(offsetof(DirEntry, accessDate) == 18);
static_assert(offsetof(DirEntry, firstClusterHigh) == 20);
static_assert(offsetof(DirEntry, writeTime) == 22);
static_assert(offsetof(DirEntry, writeDate) == 24);
static_assert(offsetof(DirEntry, firstClusterLow) == 26);
static_assert(offsetof(DirEntry, fileSize) == 28);

inline constexpr uint8_t kLongNameLastFlag = 0x40;  // ORed into the order of the last piece
inline constexpr uint32_t kLongNameCharsPerEntry = 13;

// One piece of a long file name: 13 UTF-16 units, stored before its short
// entry in reverse order (the last piece first).
struct LongNameEntry {
  uint8_t order;  // 1-based piece number, kLongNameLastFlag on the last
  uint16_t name1[5];
  uint8_t attributes;  // ATTR_LONG_NAME
  uint8_t type;        // 0
  uint8_t checksum;    // of the short name, see ShortNameChecksum
  uint16_t name2[6];
  uint16_t firstClusterLow;  // 0
  uint16_t name3[2];
};
static_assert(sizeof(LongNameEntry) == kDirEntryBytes);
static_assert(offsetof(LongNameEntry, name1) == 1);
static_assert(offsetof(LongNameEntry, attributes) == 11);
static_assert(offsetof(LongNameEntry, type) == 12);
static_assert(offsetof(LongNameEntry, checksum) == 13);
static_assert(offsetof(LongNameEntry, name2) == 14);
static_assert(offsetof(LongNameEntry, firstClusterLow) == 26);
static_assert(offsetof(LongNameEntry, name3) == 28);

#pragma pack(pop)

// Checksum of an 11-byte short name that every long-name piece carries.
inline uint8_t ShortNameChecksum(const char name[11]) {
  uint8_t sum = 0;
  for (int i = 0; i < 11; ++i)
    sum = static_cast<uint8_t>(((sum & 1) << 7) + (sum >> 1) + static_cast<uint8_t>(name[i]));
  return sum;
}

// FAT entry values.
inline constexpr uint32_t kFat32EntryMask = 0x0FFFFFFF;
inline constexpr uint32_t kFat32EndOfChain = 0x0FFFFFFF;
inline constexpr uint16_t kFat16EndOfChain = 0xFFFF;
inline constexpr uint16_t kFat12EndOfChain = 0x0FFF;

// Cluster-count limits by which every FAT reader tells the type apart:
// fewer than kFat12MaxClusters + 1 clusters is FAT12, fewer than
// kFat16MaxClusters + 1 is FAT16, anything more FAT32.
inline constexpr uint32_t kFat12MaxClusters = 4084;
inline constexpr uint32_t kFat16MaxClusters = 65524;

}  // namespace trevik::fat
