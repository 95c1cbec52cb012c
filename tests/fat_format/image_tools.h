#pragma once
// Disk images and the outside tools (fsck.fat, sfdisk, mtools) that check
// what the formatter wrote.
#include <cstdint>
#include <string>
#include <vector>

namespace trevik::test {

// A sparse image file of `sectors` 512-byte sectors.
void CreateSparseImage(const std::string& path, uint64_t sectors);

// Copies sectors [lba, lba + sectors) of `image` into a new sparse file,
// moving only the parts of the image that hold data.
void ExportSectors(const std::string& image, uint64_t lba, uint64_t sectors,
                   const std::string& out);

struct ToolRun {
  int exitCode = -1;
  std::string output;  // standard output and error
};
ToolRun RunTool(const std::string& command);

// fsck.fat -n on a volume file: empty when it finds nothing wrong but, on
// FAT32, the FSInfo free count left as unknown, else fsck.fat's report.
std::string FsckProblems(const std::string& volume);

// FsckProblems of every volume file, run in one shell.
std::vector<std::string> FsckProblemsOfEach(const std::vector<std::string>& volumes);

struct PartitionInfo {
  uint64_t start = 0;
  uint64_t size = 0;
  std::string type;
  bool bootable = false;
  int count = 0;  // partitions sfdisk lists
  ToolRun verified;  // sfdisk --verify
};
// sfdisk --json (and --verify) of an image's partition table.
PartitionInfo ReadPartitionTable(const std::string& image);

// mdir of the volume whose boot sector is at `bootLba` of `image`.
ToolRun ListRoot(const std::string& image, uint64_t bootLba);

}  // namespace trevik::test
