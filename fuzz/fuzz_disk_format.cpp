// The partition table read and "CheckDiskFormat" over a fuzzed disk image:
// the first partition entry as identification takes it, and the volume start
// (partition entry, boot sector) the check follows.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "devlink/device_record.h"
#include "devlink/identify/partition_capacity.h"
#include "diskfmt/format/check_disk_format.h"
#include "fuzz/sparse_image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  trevik::fuzz::SparseImage image(data, size);
  std::vector<uint8_t> sector0(trevik::fuzz::kImageSectorBytes);
  image.Read(0, 1, sector0.data());
  trevik::FirstPartitionSectors(sector0.data());
  trevik::DeviceRecord record;
  record.Clear(0);
  trevik::CheckDiskFormatOn(image, record);
  return 0;
}
