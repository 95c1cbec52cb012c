#pragma once
// On-disk records of an ISO 9660 volume (ECMA-119) with a Joliet
// supplementary descriptor. Multi-byte numbers are byte arrays with explicit
// byte order, so the structs hold no host-order fields.
#include <cstddef>
#include <cstdint>

namespace trevik::iso {

inline constexpr uint32_t kSectorSize = 2048;
inline constexpr uint32_t kSystemAreaSectors = 16;
inline constexpr uint32_t kPrimaryDescriptorSector = 16;
inline constexpr uint32_t kJolietDescriptorSector = 17;
inline constexpr uint32_t kTerminatorSector = 18;
inline constexpr uint32_t kFirstDirectorySector = 19;
inline constexpr uint32_t kTrailingZeroSectors = 154;

inline void PutLe16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline void PutBe16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v >> 8);
  p[1] = static_cast<uint8_t>(v);
}
inline void PutLe32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
inline void PutBe32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * (3 - i)));
}

// A number recorded little-endian, then big-endian.
struct [[gnu::packed]] BothEndian16 {
  uint8_t bytes[4];
  void Set(uint16_t v) {
    PutLe16(bytes, v);
    PutBe16(bytes + 2, v);
  }
};
struct [[gnu::packed]] BothEndian32 {
  uint8_t bytes[8];
  void Set(uint32_t v) {
    PutLe32(bytes, v);
    PutBe32(bytes + 4, v);
  }
};
static_assert(sizeof(BothEndian16) == 4 && sizeof(BothEndian32) == 8);

// Recording date of a directory record: years since 1900, month, day, hour,
// minute, second, offset from UTC in 15-minute steps.
struct [[gnu::packed]] RecordingDate {
  uint8_t yearsSince1900;
  uint8_t month;
  uint8_t day;
  uint8_t hour;
  uint8_t minute;
  uint8_t second;
  int8_t zone;
};
static_assert(sizeof(RecordingDate) == 7);

// Date of a volume descriptor: "YYYYMMDDhhmmsscc" digits and the offset byte.
struct [[gnu::packed]] DescriptorDate {
  char digits[16];
  int8_t zone;
};
static_assert(sizeof(DescriptorDate) == 17);

inline constexpr uint8_t kFlagDirectory = 2;

// Fixed part of a directory record; the identifier and an optional pad byte
// follow. LEN_DR = 33 + LEN_FI, plus 1 when LEN_FI is even.
struct [[gnu::packed]] DirectoryRecordHead {
  uint8_t length;
  uint8_t extendedAttributeLength;
  BothEndian32 extent;
  BothEndian32 dataLength;
  RecordingDate date;
  uint8_t flags;
  uint8_t fileUnitSize;
  uint8_t interleaveGap;
  BothEndian16 volumeSequenceNumber;
  uint8_t identifierLength;
};
static_assert(sizeof(DirectoryRecordHead) == 33);
static_assert(offsetof(DirectoryRecordHead, extent) == 2);
static_assert(offsetof(DirectoryRecordHead, dataLength) == 10);
static_assert(offsetof(DirectoryRecordHead, date) == 18);
static_assert(offsetof(DirectoryRecordHead, flags) == 25);
static_assert(offsetof(DirectoryRecordHead, volumeSequenceNumber) == 28);
static_assert(offsetof(DirectoryRecordHead, identifierLength) == 32);

constexpr uint32_t DirectoryRecordLength(uint32_t identifierLength) {
  return 33 + identifierLength + (identifierLength % 2 == 0 ? 1 : 0);
}
inline constexpr uint32_t kMaxDirectoryRecordLength = 255;

// The root record inside a volume descriptor: identifier 0x00.
struct [[gnu::packed]] RootDirectoryRecord {
  DirectoryRecordHead head;
  uint8_t identifier;
};
static_assert(sizeof(RootDirectoryRecord) == 34);

// Fixed part of a path table record; the identifier and a pad byte when its
// length is odd follow.
struct [[gnu::packed]] PathTableRecordHead {
  uint8_t identifierLength;
  uint8_t extendedAttributeLength;
  uint8_t extent[4];
  uint8_t parentNumber[2];
};
static_assert(sizeof(PathTableRecordHead) == 8);

constexpr uint32_t PathTableRecordLength(uint32_t identifierLength) {
  return 8 + identifierLength + identifierLength % 2;
}

inline constexpr uint8_t kDescriptorPrimary = 1;
inline constexpr uint8_t kDescriptorSupplementary = 2;
inline constexpr uint8_t kDescriptorTerminator = 255;

// Primary, supplementary and terminator volume descriptors share this shape.
struct [[gnu::packed]] VolumeDescriptor {
  uint8_t type;
  char standardIdentifier[5];
  uint8_t version;
  uint8_t flags;
  uint8_t systemIdentifier[32];
  uint8_t volumeIdentifier[32];
  uint8_t unused72[8];
  BothEndian32 volumeSpaceSize;
  uint8_t escapeSequences[32];
  BothEndian16 volumeSetSize;
  BothEndian16 volumeSequenceNumber;
  BothEndian16 logicalBlockSize;
  BothEndian32 pathTableSize;
  uint8_t lPathTable[4];
  uint8_t optionalLPathTable[4];
  uint8_t mPathTable[4];
  uint8_t optionalMPathTable[4];
  RootDirectoryRecord root;
  uint8_t volumeSetIdentifier[128];
  uint8_t publisherIdentifier[128];
  uint8_t dataPreparerIdentifier[128];
  uint8_t applicationIdentifier[128];
  uint8_t copyrightFileIdentifier[37];
  uint8_t abstractFileIdentifier[37];
  uint8_t bibliographicFileIdentifier[37];
  DescriptorDate created;
  DescriptorDate modified;
  DescriptorDate expires;
  DescriptorDate effective;
  uint8_t fileStructureVersion;
  uint8_t reserved882;
  uint8_t applicationUse[512];
  uint8_t reserved1395[653];
};
static_assert(sizeof(VolumeDescriptor) == kSectorSize);
static_assert(offsetof(VolumeDescriptor, systemIdentifier) == 8);
static_assert(offsetof(VolumeDescriptor, volumeIdentifier) == 40);
static_assert(offsetof(VolumeDescriptor, volumeSpaceSize) == 80);
static_assert(offsetof(VolumeDescriptor, escapeSequences) == 88);
static_assert(offsetof(VolumeDescriptor, volumeSetSize) == 120);
static_assert(offsetof(VolumeDescriptor, volumeSequenceNumber) == 124);
static_assert(offsetof(VolumeDescriptor, logicalBlockSize) == 128);
static_assert(offsetof(VolumeDescriptor, pathTableSize) == 132);
static_assert(offsetof(VolumeDescriptor, lPathTable) == 140);
static_assert(offsetof(VolumeDescriptor, mPathTable) == 148);
static_assert(offsetof(VolumeDescriptor, root) == 156);
static_assert(offsetof(VolumeDescriptor, volumeSetIdentifier) == 190);
static_assert(offsetof(VolumeDescriptor, publisherIdentifier) == 318);
static_assert(offsetof(VolumeDescriptor, dataPreparerIdentifier) == 446);
static_assert(offsetof(VolumeDescriptor, applicationIdentifier) == 574);
static_assert(offsetof(VolumeDescriptor, copyrightFileIdentifier) == 702);
static_assert(offsetof(VolumeDescriptor, abstractFileIdentifier) == 739);
static_assert(offsetof(VolumeDescriptor, bibliographicFileIdentifier) == 776);
static_assert(offsetof(VolumeDescriptor, created) == 813);
static_assert(offsetof(VolumeDescriptor, modified) == 830);
static_assert(offsetof(VolumeDescriptor, expires) == 847);
static_assert(offsetof(VolumeDescriptor, effective) == 864);
static_assert(offsetof(VolumeDescriptor, fileStructureVersion) == 881);
static_assert(offsetof(VolumeDescriptor, applicationUse) == 883);

}  // namespace trevik::iso
