// The copier's reading of a FAT volume over a fuzzed disk image: the
// partition entry and boot sector found the way the copy step finds them,
// then the boot sector, FSInfo, FATs and directory entries the copy reads and
// rewrites while it adds a small folder.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <filesystem>
#include <string>
#include <vector>

#include "devlink/device_record.h"
#include "diskfmt/copy/fat_copier.h"
#include "diskfmt/fat/volume_start.h"
#include "fuzz/sparse_image.h"
#include "fuzz/temp_folder.h"

namespace {

// A source folder of a short name, a long name and a subfolder.
std::string MakeSource() {
  const std::filesystem::path folder(trevik::fuzz::TempFolder("copy"));
  std::filesystem::create_directories(folder / "Sub Folder");
  std::ofstream(folder / "README.TXT") << "short name\n";
  std::ofstream(folder / "A long file name.text") << std::string(3000, 'x');
  std::ofstream(folder / "Sub Folder" / "inner.bin") << std::string(700, 'y');
  return folder.string();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string source = MakeSource();
  trevik::fuzz::SparseImage image(data, size);
  trevik::DeviceRecord record;
  record.Clear(0);
  std::vector<uint8_t> boot;
  const auto start = trevik::ReadVolumeStart(image, 0, boot, record);
  uint64_t copied = 0;
  trevik::CopyFilesToFatPartition(image, trevik::kCopyWholeFolder, start ? start->bootLba : 0,
                                  trevik::CopyProgress{&copied, 1}, source, "", &record);
  return 0;
}
