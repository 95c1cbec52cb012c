#include "diskfmt/steps/image_writer.h"

#include <sys/stat.h>

#include <cstring>
#include <vector>

#include "devlink/device_record.h"
#include "devlink/stop_flag.h"
#include "diskfmt/device_sectors.h"
#include "diskfmt/steps/autorun_area.h"
#include "diskfmt/steps/copy_progress.h"
#include "diskfmt/steps/disk_layout.h"
#include "params/device_param_record.h"
#include "shared/platform/debug_output.h"
#include "shared/platform/host_folder.h"

namespace trevik {

namespace {

constexpr uint32_t kChunkBytes = 65536;

// Writes `sectors` sectors at `lba`, reads them back and compares.
ImageWriteResult WriteVerified(SectorDevice& device, uint64_t lba, uint32_t sectors, const uint8_t* data,
                               std::vector<uint8_t>& readBack) {
  if (StopRequested()) return ImageWriteResult::kStopped;
  if (!device.Write(lba, sectors, data)) return ImageWriteResult::kFailed;
  if (StopRequested()) return ImageWriteResult::kStopped;
  size_t bytes = size_t{sectors} * device.SectorSize();
  std::memset(readBack.data(), 0, bytes);
  if (!device.Read(lba, sectors, readBack.data())) return ImageWriteResult::kFailed;
  if (std::memcmp(readBack.data(), data, bytes) != 0) {
    DebugOutput("image write: read-back mismatch at LBA " + std::to_string(lba) + "\n");
    return ImageWriteResult::kFailed;
  }
  return ImageWriteResult::kWritten;
}

}  // namespace

int WriteImageFile(DeviceRecord& record, const char* imagePath, const uint64_t* bytesCopied) {
  const DeviceParamRecord* params = ParamRecordForChip(record.chipCode);
  if (!params || !imagePath) return 0;
  std::optional<ImageArea> area = AutorunImageArea(record, *params);
  if (!area) return 0;
  DeviceRecordSectorDevice disk(record, UsesVendorSectorCommands(record.chipCode));
  LayoutBoundDevice device(disk, LayoutSectors(record));
  uint64_t total = CopyProgressTotal(record.chipCode, *params, true);
  ImageWriteResult result =
      WriteImageOn(device, imagePath, *area, bytesCopied ? *bytesCopied : 0, total, record);
  return result == ImageWriteResult::kWritten ? 1 : 0;
}

ImageWriteResult WriteImageOn(SectorDevice& device, const std::string& imagePath, const ImageArea& area,
                              uint64_t bytesBefore, uint64_t total, DeviceRecord& record) {
  HostFile file;  // a regular file only: a pipe in the image's place is refused, not waited on
  const uint32_t sectorSize = device.SectorSize();
  if (!file.Open(imagePath) || sectorSize == 0 || sectorSize > kChunkBytes || area.endLba <= area.firstLba)
    return ImageWriteResult::kFailed;
  // The image must fit its area: the next volume and the disk's end stay untouched.
  struct stat st {};
  if (::fstat(file.Fd(), &st) != 0) return ImageWriteResult::kFailed;
  uint64_t imageSectors = (static_cast<uint64_t>(st.st_size) + sectorSize - 1) / sectorSize;
  if (imageSectors > area.endLba - area.firstLba) return ImageWriteResult::kTooLarge;

  const uint32_t chunkSectors = kChunkBytes / sectorSize;
  std::vector<uint8_t> data(size_t{chunkSectors} * sectorSize), readBack(data.size());
  uint64_t lba = area.firstLba;
  uint64_t written = 0;
  for (;;) {
    const long long read = file.Read(data.data(), data.size());
    if (read < 0) return ImageWriteResult::kFailed;
    if (read == 0) break;
    const auto got = static_cast<size_t>(read);
    // The last part is padded with zeros to whole sectors.
    auto sectors = static_cast<uint32_t>((got + sectorSize - 1) / sectorSize);
    std::memset(data.data() + got, 0, size_t{sectors} * sectorSize - got);
    ImageWriteResult step = WriteVerified(device, lba, sectors, data.data(), readBack);
    if (step != ImageWriteResult::kWritten) return step;
    lba += sectors;
    written += got;
    if (total != 0) record.SetPercent(static_cast<uint32_t>(std::min<uint64_t>(100, (bytesBefore + written) * 100 / total)));
    if (got < data.size()) break;
  }
  return ImageWriteResult::kWritten;
}

}  // namespace trevik
