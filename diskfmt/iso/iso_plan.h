#pragma once
// The whole image planned before a byte is written: both trees with their
// names in record order, every directory's extent and size, the path tables
// and one extent per file that both trees share.
#include <cstdint>
#include <string>
#include <vector>

#include "diskfmt/iso/iso_records.h"
#include "diskfmt/iso/iso_source_tree.h"

namespace trevik::iso {

inline constexpr uint32_t kMaxDirectories = 65535;  // path table numbers are 16 bits

// One record after "." and ".." of a planned directory.
struct PlannedRecord {
  std::vector<uint8_t> identifier;  // as recorded: files with ";1"
  bool isDirectory = false;
  uint32_t target = 0;  // directory index in the tree, or file index
};

struct PlannedDirectory {
  std::vector<uint8_t> identifier;  // path table identifier; the root's is 0x00
  uint32_t parent = 0;              // directory index; the root is its own parent
  std::vector<PlannedRecord> records;
  uint32_t extent = 0;
  uint32_t sectors = 0;
  uint16_t number = 0;  // path table number, the root is 1
};

struct PlannedTree {
  std::vector<PlannedDirectory> directories;  // extent order, depth first, root first
  std::vector<uint32_t> pathTableOrder;       // directory indices by path table number
  uint32_t pathTableSize = 0;
  uint32_t pathTableSectors = 0;
  uint32_t lPathTable = 0;
  uint32_t mPathTable = 0;
};

struct PlannedFile {
  std::string hostPath;
  uint64_t size = 0;
  FileIdentity identity;  // the file the walk saw at that path
  uint32_t extent = 0;
};

struct IsoImagePlan {
  std::string isoVolumeIdentifier;
  std::u16string jolietVolumeIdentifier;
  PlannedTree iso;
  PlannedTree joliet;
  std::vector<PlannedFile> files;  // extent order
  uint32_t firstDataSector = 0;
  uint32_t totalSectors = 0;
};

// Where a record of `length` bytes starts when the previous one ended at
// `offset` in the directory's extent: records never cross a sector.
constexpr uint32_t PlaceRecord(uint32_t offset, uint32_t length) {
  return offset % kSectorSize + length > kSectorSize ? (offset / kSectorSize + 1) * kSectorSize : offset;
}

// Plans the image of `root` (read from `rootPath`) with the given volume
// name. False with `error` when the tree exceeds what the format can record.
bool PlanIsoImage(const SourceNode& root, const std::string& rootPath, const std::string& volumeName,
                  IsoImagePlan& plan, std::string& error);

}  // namespace trevik::iso
